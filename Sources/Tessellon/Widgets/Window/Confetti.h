// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace tessellon::platform {
class PanelWindows;
class Screens;
} // namespace tessellon::platform

namespace tessellon::widgets {

// A short burst of confetti over the top of a display: a click-through window of its own that
// sprays pieces from just under the top edge for 0.4 s and closes itself 4.5 s after the burst.
// Bursts are independent. Main thread only.
class Confetti {
public:
    static constexpr int emitMs = 400;
    static constexpr int closeMs = 4500;

    // Starts a burst on the first display that the rectangle (global pixels; the island panel's
    // frame) touches, else on the primary display; nothing without displays. The pieces fly
    // behind `island` when it is given.
    static void burst(const QRect& below, platform::Screens& screens, platform::PanelWindows& panels, QWidget* island = nullptr);

    // A piece's velocity at birth in pixels per second (y grows downwards), for draws in [-1, 1]
    // of its direction and speed: along the display's width, to the right, within a spread of
    // 2π/7, at 200 ± 100; gravity bends the spray down across the display.
    static QPointF launch(double direction, double speed);
    // Where a piece born at `from` with `velocity` is after `seconds`, gravity pulling it down.
    static QPointF flight(QPointF from, QPointF velocity, double seconds);

    // The piece colours, in order.
    static const std::vector<QColor>& colors();
    // The confetti windows still open.
    static QList<QWidget*> windows();
};

} // namespace tessellon::widgets

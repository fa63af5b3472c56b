// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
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

    // The piece colours, in order.
    static const std::vector<QColor>& colors();
    // The confetti windows still open.
    static QList<QWidget*> windows();
};

} // namespace tessellon::widgets

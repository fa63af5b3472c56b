// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Island/Spring.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace tessellon::app {

// A short text whose changes roll, as a counter does: the characters that changed slide out and
// their successors slide in (from above when it counts down, from below when it counts up),
// fading as they go, while the characters that stayed stand still. A change of length rolls all
// that follows the common beginning. At rest it is plain text, cut at its tail with "…" when it
// does not fit.
// Main thread only.
class RollingText {
public:
    static constexpr double rollSeconds = 0.3;

    // Takes the new text; a change rolls only when `animate` (the old text was on screen).
    void set(const QString& text, bool countsDown, bool animate, double slowdown);
    const QString& text() const { return m_text; }
    // Advances the roll; true while it still moves.
    bool step(double seconds) { return m_progress.step(seconds); }
    bool isMoving() const { return m_progress.isMoving(); }
    // Draws in `rect`, vertically centred, placed by the horizontal part of `alignment`.
    void paint(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, Qt::Alignment alignment) const;

private:
    QString m_text;
    QString m_old;
    bool m_down = true;
    TimedValue m_progress{1}; // 0 → 1 from the old text to the new
};

} // namespace tessellon::app

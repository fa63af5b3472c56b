// SPDX-License-Identifier: MIT
#pragma once

#include <QSizeF>
#include <QString>

namespace tessellon::app {

// How much the preview stage shrinks the island: never enlarged, shrunk to keep 48 points of the
// stage's width and 70 of its height free around it, never below 0.3. A plain value.
struct StageFit {
    QSizeF stage;  // the stage as laid out
    QSizeF island; // the island's own size, before any scaling

    static constexpr double minimum = 0.3;
    static constexpr double freeWidth = 48;
    static constexpr double freeHeight = 70;

    // 1 until both sizes are known.
    double scale() const;
    // The badge shows below 0.995.
    static bool showsBadge(double scale);
    // The scale as a whole percentage ("87%"), halves rounded away from zero.
    static QString badgeText(double scale);
};

} // namespace tessellon::app

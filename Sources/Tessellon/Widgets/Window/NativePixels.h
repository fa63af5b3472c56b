// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace tessellon::widgets {

// The screen's own pixels, in which the platform reports displays and the pointer, against the
// logical pixels Qt places windows in: under a scale (Xft.dpi, QT_SCALE_FACTOR) a Qt screen keeps
// its native top-left corner and divides distances from it by its ratio.
struct NativePixels {
    QPointF origin; // the Qt screen's top-left corner, the same in both
    double ratio = 1;

    // The mapping of the Qt screen that holds `nativePoint` (the primary screen's when none does).
    static NativePixels at(QPoint nativePoint);

    QPointF toLogical(QPointF native) const { return origin + (native - origin) / ratio; }
    QRectF toLogical(const QRectF& native) const { return {toLogical(native.topLeft()), native.size() / ratio}; }
    QPointF toNative(QPointF logical) const { return origin + (logical - origin) * ratio; }
    QRectF toNative(const QRectF& logical) const { return {toNative(logical.topLeft()), logical.size() * ratio}; }
};

} // namespace tessellon::widgets

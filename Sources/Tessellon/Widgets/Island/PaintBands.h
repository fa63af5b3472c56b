// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

#include <functional>

class QPainter;
class QStyle;

namespace tessellon::app {

// Qt's raster engine hands a fill of about a hundred device rows or more to its thread pool and
// waits for it, which on a busy machine can hold the window for a whole scheduling slice. These
// keep such fills short enough to be done on the painting thread. Main thread only.

// The rows of such a band on a device of the given pixel ratio.
int unsplitBandRows(double ratio);
// Calls `paint` once for each band of `area`, with the painter clipped to the band: the same
// pixels as one call.
void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint);
// The application's style, but a scroll bar is painted in strips of an image, each short enough:
// the same pixels (a style may replace the painter's clip, so strips rather than clipped bands).
// One instance, owned by the application.
QStyle* bandedScrollBarStyle();

} // namespace tessellon::app

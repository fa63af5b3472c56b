// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

class QPainter;

namespace tessellon::app {

// Qt's raster engine hands a fill of about a hundred rows or more to its thread pool and waits
// for it, which on a busy machine can hold the window for a whole scheduling slice. This calls
// `paint` once for each band of `area` short enough to be filled on the painting thread, with the
// painter clipped to the band: the same pixels as one call.
void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint);
// The rows of such a band on a device of the given pixel ratio.
int unsplitBandRows(double ratio);

// An antialiased drawing kept as an image and blitted, for views that repaint every frame while
// something near them moves. The image is painted in bands (paintInBands). Main thread only.
class ShapeCache {
public:
    // What the drawing depends on besides its size (colours, places inside it).
    using Key = std::vector<double>;
    // Paints in a rect at (0, 0) of the given size.
    using Paint = std::function<void(QPainter& painter, const QRectF& area)>;

    // Draws at `at` (whole pixels) what `paint` draws, painting the image again only when the
    // size, the painter's device pixel ratio or the key changed.
    void draw(QPainter& painter, const QRect& at, const Key& key, const Paint& paint);

private:
    QImage m_image;
    QSize m_size;
    Key m_key;
};

} // namespace tessellon::app

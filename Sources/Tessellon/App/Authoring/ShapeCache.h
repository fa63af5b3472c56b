// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

class QPainter;

namespace tessellon::app {

// An antialiased drawing kept as an image and blitted, for views that repaint every frame while
// something near them moves. The image is painted in bands (PaintBands.h). Main thread only.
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

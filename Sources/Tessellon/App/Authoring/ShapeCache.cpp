// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/ShapeCache.h"

#include "Tessellon/Widgets/Island/PaintBands.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace tessellon::app {

void ShapeCache::draw(QPainter& painter, const QRect& at, const Key& key, const Paint& paint)
{
    if (at.isEmpty())
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_image.isNull() || m_size != at.size() || m_image.devicePixelRatio() != ratio || m_key != key) {
        m_image = QImage(static_cast<int>(std::ceil(at.width() * ratio)), static_cast<int>(std::ceil(at.height() * ratio)),
            QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(Qt::transparent);
        m_size = at.size();
        m_key = key;
        QPainter onImage(&m_image);
        const QRect area(QPoint(0, 0), at.size());
        paintInBands(onImage, area, [&] { paint(onImage, QRectF(area)); });
    }
    painter.drawImage(at.topLeft(), m_image);
}

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/IslandStylePicture.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QPainter>
#include <QPainterPath>

namespace tessellon::app {

namespace {

constexpr double menuBar = 9;

} // namespace

IslandStylePicture::IslandStylePicture(bool pill, QWidget* parent)
    : QWidget(parent)
    , m_pill(pill)
{
    setFixedSize(120, 56);
}

QRectF IslandStylePicture::shapeRect() const
{
    if (m_pill)
        return {(width() - 58) / 2.0, 14, 58, 14};
    return {(width() - 68) / 2.0, 0, 68, 13};
}

void IslandStylePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath screen;
    screen.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(screen);
    painter.setPen(Qt::NoPen);
    painter.fillPath(screen, primaryColor(this, 0.08));
    painter.fillRect(QRectF(0, 0, width(), menuBar), primaryColor(this, 0.1));

    const QRectF shape = shapeRect();
    QPainterPath island;
    if (m_pill) {
        island.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    } else {
        // Square top corners on the screen's edge, rounded bottom ones.
        const double r = 6;
        island.moveTo(shape.topLeft());
        island.lineTo(shape.topRight());
        island.lineTo(shape.right(), shape.bottom() - r);
        island.quadTo(shape.bottomRight(), QPointF(shape.right() - r, shape.bottom()));
        island.lineTo(shape.left() + r, shape.bottom());
        island.quadTo(shape.bottomLeft(), QPointF(shape.left(), shape.bottom() - r));
        island.closeSubpath();
    }
    painter.fillPath(island, Qt::black);

    // The two marks sit on either side of where the camera would be.
    const double gap = m_pill ? 22 : 38;
    const double total = 5 + gap + 9;
    const double left = shape.center().x() - total / 2;
    const double middle = shape.center().y();
    painter.setBrush(tintColor(Tint::orange));
    painter.drawEllipse(QRectF(left, middle - 2.5, 5, 5));
    painter.setBrush(QColor(255, 255, 255, 153));
    painter.drawRoundedRect(QRectF(left + 5 + gap, middle - 1.5, 9, 3), 1.5, 1.5);
}

} // namespace tessellon::app

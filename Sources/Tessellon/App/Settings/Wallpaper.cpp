// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/Wallpaper.h"

#include "Tessellon/App/Settings/DesktopPicture.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tessellon::app {

Wallpaper::Wallpaper(DesktopPicture& picture, double zoom, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_zoom(zoom)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_picture, &DesktopPicture::imageChanged, this, qOverload<>(&QWidget::update));
}

Wallpaper::~Wallpaper()
{
    setViewing(false);
}

void Wallpaper::setTopCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

QPainterPath Wallpaper::outline(QSizeF size, double radius)
{
    QPainterPath path;
    const double r = std::min({radius, size.width() / 2, size.height() / 2});
    if (r <= 0) {
        path.addRect(QRectF(QPointF(0, 0), size));
        return path;
    }
    path.moveTo(0, size.height());
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    path.lineTo(size.width() - r, 0);
    path.arcTo(QRectF(size.width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

QRectF Wallpaper::placement(QSizeF image, QSizeF frame, double zoom)
{
    if (image.isEmpty() || frame.isEmpty())
        return {};
    const double scale = std::max(frame.width() / image.width(), frame.height() / image.height()) * zoom;
    const QSizeF drawn = image * scale;
    // Filled from the top edge's middle, then enlarged about that same point.
    return {(frame.width() - drawn.width()) / 2, 0, drawn.width(), drawn.height()};
}

QRectF Wallpaper::shownPart(QSizeF image, QSizeF frame, double zoom)
{
    const QRectF drawn = placement(image, frame, zoom);
    if (drawn.isEmpty())
        return {};
    const double scale = drawn.width() / image.width();
    const QRectF visible = QRectF(QPointF(0, 0), frame).intersected(drawn);
    return {(visible.left() - drawn.left()) / scale, (visible.top() - drawn.top()) / scale, visible.width() / scale,
        visible.height() / scale};
}

void Wallpaper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline(size(), m_radius);
    const QImage& image = m_picture.image();
    if (image.isNull()) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor::fromRgbF(0.32f, 0.32f, 0.32f));
        gradient.setColorAt(1, QColor::fromRgbF(0.18f, 0.18f, 0.18f));
        painter.fillPath(shape, gradient);
        return;
    }
    painter.setClipPath(shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement(image.size(), size(), m_zoom), image);
}

void Wallpaper::showEvent(QShowEvent* event)
{
    setViewing(true);
    QWidget::showEvent(event);
}

void Wallpaper::hideEvent(QHideEvent* event)
{
    setViewing(false);
    QWidget::hideEvent(event);
}

void Wallpaper::setViewing(bool viewing)
{
    if (viewing == m_viewing)
        return;
    m_viewing = viewing;
    if (viewing)
        m_picture.addViewer();
    else
        m_picture.removeViewer();
}

} // namespace tessellon::app

#include "moc_Wallpaper.cpp"

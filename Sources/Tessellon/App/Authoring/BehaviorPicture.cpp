// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/BehaviorPicture.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QPainter>
#include <QPainterPath>

namespace tessellon::app {

namespace {

using Kind = spec::WidgetBehavior::Kind;

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// A rectangle with square top corners and rounded bottom ones.
QPainterPath hanging(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - radius, rect.bottom()));
    path.lineTo(rect.left() + radius, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - radius));
    path.closeSubpath();
    return path;
}

// The notch at the top centre, 9 high.
QRectF notch(double width)
{
    return {(BehaviorPicture::pictureSize.width() - width) / 2, 0, width, 9};
}

void paintCompact(QPainter& painter, QColor dot)
{
    const QRectF shape = notch(44);
    painter.fillPath(hanging(shape, 4), Qt::black);
    // A dot and a capsule 22 apart, centred on the notch, 1 above its bottom.
    const double width = 5 + 22 + 7;
    const double left = shape.center().x() - width / 2;
    const double middle = shape.top() + (shape.height() - 1) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(left, middle - 2.5, 5, 5));
    painter.setBrush(faded(Qt::white, 0.6));
    painter.drawRoundedRect(QRectF(left + 5 + 22, middle - 1.5, 7, 3), 1.5, 1.5);
}

} // namespace

BehaviorPicture::BehaviorPicture(spec::WidgetBehavior::Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setFixedSize(pictureSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BehaviorPicture::paint(QPainter& painter, spec::WidgetBehavior::Kind kind, const QColor& primary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), QSizeF(pictureSize));
    QPainterPath plate;
    plate.addRoundedRect(frame, 7, 7);
    painter.setClipPath(plate);
    painter.fillPath(plate, faded(primary, 0.08));
    switch (kind) {
    case Kind::onDemand: {
        painter.fillPath(hanging(notch(22), 4), Qt::black);
        const QRectF cap((pictureSize.width() - 16) / 2.0, 20, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(primary, 0.12));
        painter.drawRoundedRect(cap, 4, 4);
        // The super key: the command key's place on this desktop.
        QFont font = systemFont(9, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(primary);
        painter.drawText(cap, Qt::AlignCenter, QStringLiteral("\u2318"));
        break;
    }
    case Kind::ambient:
        paintCompact(painter, QColor(52, 199, 89));
        painter.setPen(QPen(faded(primary, 0.25), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF((pictureSize.width() - 34) / 2.0 + 0.5, 20.5, 33, 17), 3, 3);
        break;
    case Kind::alwaysOn: paintCompact(painter, faded(Qt::white, 0.6)); break;
    case Kind::popsUp: {
        const QRectF island((pictureSize.width() - 48) / 2.0, 0, 48, 26);
        painter.fillPath(hanging(island, 6), Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 149, 0));
        painter.drawRoundedRect(QRectF(island.left() + 6, 7, 14, 3), 1.5, 1.5);
        painter.setBrush(faded(Qt::white, 0.6));
        painter.drawRoundedRect(QRectF(island.left() + 6, 7 + 3 + 3, 26, 3), 1.5, 1.5);
        break;
    }
    }
    painter.restore();
}

void BehaviorPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_kind, primaryColor(this));
}

} // namespace tessellon::app

#include "moc_BehaviorPicture.cpp"

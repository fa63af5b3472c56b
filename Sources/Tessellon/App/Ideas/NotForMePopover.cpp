// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/NotForMePopover.h"

#include "Tessellon/App/Ideas/NotForMe.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon::app {

namespace {

constexpr int arrow = 8;
constexpr double radius = 10;

} // namespace

NotForMePopover::NotForMePopover(InputText& reason, std::function<void()> dismiss, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_form(new NotForMe(reason, std::move(dismiss), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Not for Me"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, arrow);
    layout->addWidget(m_form);
}

void NotForMePopover::open(QAbstractButton* anchor)
{
    adjustSize();
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    QPoint at(top.x() - width() / 2, top.y() - height());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::max(at.y(), area.top()));
    }
    m_arrowX = std::clamp(top.x() - at.x(), int(radius) + arrow, std::max(int(radius) + arrow, width() - int(radius) - arrow));
    move(at);
    show();
}

void NotForMePopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(0.5, 0.5, width() - 1.0, height() - arrow - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPainterPath tip;
    tip.moveTo(m_arrowX - arrow, body.bottom() - 1);
    tip.lineTo(m_arrowX, body.bottom() + arrow);
    tip.lineTo(m_arrowX + arrow, body.bottom() - 1);
    tip.closeSubpath();
    path = path.united(tip);
    painter.setBrush(palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

void NotForMePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace tessellon::app

#include "moc_NotForMePopover.cpp"

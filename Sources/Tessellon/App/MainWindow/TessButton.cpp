// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/TessButton.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tessellon::app {

TessButton::Metrics TessButton::metrics(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
    case ControlSize::small: return {12, 9, 22, 6};
    case ControlSize::regular: return {13, 12, 28, 8};
    case ControlSize::large: return {13, 16, 32, 8};
    }
    return {13, 12, 28, 8};
}

TessButton::TessButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hoverAnimation.setDuration(120);
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toDouble();
        update();
    });
}

void TessButton::setProminent(bool prominent)
{
    m_prominent = prominent;
    update();
}

void TessButton::setControlSize(ControlSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

void TessButton::setLabelColor(std::optional<QColor> color)
{
    m_labelColor = std::move(color);
    update();
}

void TessButton::setRole(Role role)
{
    m_role = role;
    update();
}

double TessButton::fillOpacity() const
{
    const double pressed = m_prominent ? 0.7 : 0.16;
    const double hover = m_prominent ? 0.85 : 0.11;
    const double rest = m_prominent ? 1.0 : 0.07;
    if (isDown())
        return pressed;
    return rest + (hover - rest) * m_hoverLevel;
}

QSize TessButton::sizeHint() const
{
    const Metrics m = metrics(m_size);
    const QFontMetrics fm(systemFont(m.fontPixels, QFont::Medium));
    return {fm.horizontalAdvance(text()) + 2 * m.padding, m.height};
}

void TessButton::paintEvent(QPaintEvent*)
{
    const Metrics m = metrics(m_size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The active colours in every state: the palette's disabled text colour is itself faded, and
    // faded once more it left a disabled button all but invisible.
    const auto ink = [this](double opacity) {
        QColor color = palette().color(QPalette::Active, QPalette::WindowText);
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    };
    const bool enabled = isEnabled();
    // A disabled prominent button fades whole; a plain one keeps its fill and gains an outline,
    // so it still reads as a button, and only its label fades.
    if (!enabled && m_prominent)
        painter.setOpacity(0.4);
    const QRectF box(0, (height() - m.height) / 2.0, width(), m.height);
    painter.setPen(enabled || m_prominent ? QPen(Qt::NoPen) : QPen(ink(0.12), 1));
    painter.setBrush(ink(fillOpacity()));
    painter.drawRoundedRect(enabled || m_prominent ? box : box.adjusted(0.5, 0.5, -0.5, -0.5), m.radius, m.radius);

    QColor foreground = m_labelColor ? *m_labelColor
        : m_prominent ? palette().color(QPalette::Active, QPalette::Window)
        : m_role == Role::destructive ? tintColor(Tint::red)
                                      : ink(1.0);
    if (!enabled && !m_prominent)
        painter.setOpacity(0.45);
    painter.setPen(foreground);
    painter.setFont(systemFont(m.fontPixels, QFont::Medium));
    const QRectF label = box.adjusted(m.padding, 0, -m.padding, 0);
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width()) + 1);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QPen ring(tintColor(Tint::blue), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), m.radius, m.radius);
    }
}

bool TessButton::hitButton(const QPoint& pos) const
{
    // The same rounded area at every size, so small buttons stay easy to hit.
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), 8, 8);
    return area.contains(pos);
}

void TessButton::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        setHover(true);
    QAbstractButton::enterEvent(event);
}

void TessButton::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void TessButton::changeEvent(QEvent* event)
{
    // Enabling under the pointer shows no tint until the pointer comes in again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHover(false);
    QAbstractButton::changeEvent(event);
}

void TessButton::setHover(bool on)
{
    if (on == m_hover)
        return;
    m_hover = on;
    m_hoverAnimation.stop();
    m_hoverAnimation.setStartValue(m_hoverLevel);
    m_hoverAnimation.setEndValue(on ? 1.0 : 0.0);
    m_hoverAnimation.start();
}

} // namespace tessellon::app

#include "moc_TessButton.cpp"

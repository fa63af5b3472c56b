// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/ChoiceTile.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEvent>
#include <QLabel>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr double tileRadius = 14;
constexpr double corner = 10;
constexpr double cornerSide = 16;
constexpr double border = 1.5;

QPainterPath tileShape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, tileRadius, tileRadius);
    return path;
}

} // namespace

ChoiceTile::ChoiceTile(const QString& name, std::optional<QString> badge, bool selected, QWidget* logo, QWidget* parent)
    : QAbstractButton(parent)
    , m_badge(std::move(badge))
    , m_selected(selected)
    , m_logo(logo)
    , m_name(new QLabel(name, this))
{
    setText(name);
    setAccessibleName(name);
    setCheckable(false);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    layout->setSpacing(12);
    m_logo->setParent(this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_name->setTextFormat(Qt::PlainText);
    // Inside a button a label would draw in the button text colour, which the name does not use.
    m_name->setForegroundRole(QPalette::WindowText);
    m_name->setFont(systemFont(13, QFont::DemiBold));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    updateName();
}

void ChoiceTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateName();
    update();
}

double ChoiceTile::fillOpacity() const
{
    return m_selected ? 0.08 : m_hover ? 0.06 : 0.04;
}

QString ChoiceTile::cornerSymbol() const
{
    if (m_selected)
        return QStringLiteral("checkmark.circle.fill");
    return m_badge.value_or(QString());
}

QSize ChoiceTile::sizeHint() const
{
    return {std::max(layout()->sizeHint().width(), 120), layout()->sizeHint().height()};
}

QSize ChoiceTile::minimumSizeHint() const
{
    return {layout()->minimumSize().width(), layout()->sizeHint().height()};
}

void ChoiceTile::updateName()
{
    QPalette colors = m_name->palette();
    colors.setColor(QPalette::WindowText, m_selected ? primaryColor(this) : secondaryColor(this));
    m_name->setPalette(colors);
    setAccessibleDescription(m_selected ? QStringLiteral("Selected") : QString());
}

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, fillOpacity()));
    painter.drawPath(tileShape(bounds));
    if (m_selected) {
        // Stroked inside the edge.
        const double inset = border / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(primaryColor(this, 0.5), border));
        QPainterPath inner;
        inner.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), tileRadius - inset, tileRadius - inset);
        painter.drawPath(inner);
    }
    if (m_keyboardFocus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tintColor(Tint::blue), 2));
        painter.drawPath(tileShape(bounds.adjusted(1, 1, -1, -1)));
    }
    const QString symbol = cornerSymbol();
    if (!symbol.isEmpty())
        paintSymbol(painter, QRectF(width() - corner - cornerSide, corner, cornerSide, cornerSide), symbol,
            m_selected ? primaryColor(this) : tertiaryColor(this));
}

void ChoiceTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChoiceTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool ChoiceTile::hitButton(const QPoint& pos) const
{
    return tileShape(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ChoiceTile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateName();
    QAbstractButton::changeEvent(event);
}

void ChoiceTile::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void ChoiceTile::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace tessellon::app

#include "moc_ChoiceTile.cpp"

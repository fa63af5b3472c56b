// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/ChoiceMenu.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessellon::app {

namespace {

constexpr double padding = 12;
constexpr double gap = 6;
constexpr double chevronWidth = 8;
constexpr double chevronHeight = 11;
constexpr int pillHeight = 28;
constexpr double radius = 8;

QFont labelFont() { return systemFont(13, QFont::Medium); }

QPainterPath pill(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

MenuLabel::MenuLabel(QWidget* parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setFont(labelFont());
}

QSize MenuLabel::sizeHint() const
{
    const double textWidth = text().isEmpty() ? 0 : std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text())) + gap;
    return {int(textWidth + chevronWidth + 2 * padding), pillHeight};
}

void MenuLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, fillOpacity()));
    painter.drawPath(pill(QRectF(rect())));
    const QRectF inner = QRectF(rect()).adjusted(padding, 0, -padding, 0);
    if (!text().isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(primaryColor(this));
        painter.drawText(QRectF(inner.left(), 0, inner.width() - chevronWidth - gap, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    paintSymbol(painter, QRectF(inner.right() - chevronWidth, (height() - chevronHeight) / 2, chevronWidth, chevronHeight),
        QStringLiteral("chevron.up.chevron.down"), secondaryColor(this));
    if (m_keyboardFocus) {
        painter.setPen(QPen(tintColor(Tint::blue), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pill(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}

void MenuLabel::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuLabel::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool MenuLabel::hitButton(const QPoint& pos) const
{
    return pill(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

ChoiceMenuBase::ChoiceMenuBase(QWidget* parent)
    : MenuLabel(parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

QString ChoiceMenuBase::title() const
{
    const auto all = items();
    for (const Item& item : all)
        if (item.checked)
            return item.title;
    return all.empty() ? QString() : all.front().title;
}

void ChoiceMenuBase::refresh()
{
    const QString chosen = title();
    setText(chosen);
    // The pill is named after its row; a screen reader hears what is chosen as its description,
    // and hears it change.
    setAccessibleDescription(chosen);
    updateGeometry();
    update();
}

QMenu* ChoiceMenuBase::openMenu()
{
    if (m_menu)
        m_menu->close();
    refresh();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto all = items();
    // The current choice carries a check mark as its icon (a checkable action would draw a box
    // beside every item); the binding, not the action, holds the state.
    const qreal scale = devicePixelRatioF();
    QPixmap mark(QSize(16, 16) * scale);
    mark.setDevicePixelRatio(scale);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(2, 2, 12, 12), QStringLiteral("checkmark"), menu->palette().color(QPalette::WindowText));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        QAction* action = menu->addAction(all[i].title);
        if (all[i].checked)
            action->setIcon(QIcon(mark));
        const int index = int(i);
        connect(action, &QAction::triggered, this, [this, index] {
            choose(index);
            refresh();
        });
        if (i == 0 && dividerAfterFirst())
            menu->addSeparator();
    }
    m_menu = menu;
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    return menu;
}

void MenuLabel::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void MenuLabel::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace tessellon::app

#include "moc_ChoiceMenu.cpp"

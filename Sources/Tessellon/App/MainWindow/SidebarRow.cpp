// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/SidebarRow.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace tessellon::app {

namespace {

constexpr double padding = 10;
constexpr double gap = 6;
constexpr double iconWidth = 18;
constexpr double badgeHeight = 18;

QFont badgeFont() { return systemFont(11, QFont::Bold); }
QFont titleFont(bool selected) { return systemFont(14, selected ? QFont::DemiBold : QFont::Medium); }

// Qt's own button interface toggles a checkable button without a click: a screen reader's Toggle
// would mark a row chosen while its page stayed. Every action here is the click.
class SidebarRowAccessible final : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SidebarRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && row()->accessibleName().isEmpty())
            return row()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = row()->isCheckable();
        state.checked = row()->isChecked();
        state.pressed = row()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << (row()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled())
                row()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SidebarRow* row() const { return static_cast<SidebarRow*>(widget()); }
};

QAccessibleInterface* rowAccessible(const QString& key, QObject* object)
{
    if (key != QLatin1String(SidebarRow::staticMetaObject.className()))
        return nullptr;
    auto* row = qobject_cast<SidebarRow*>(object);
    return row ? new SidebarRowAccessible(row) : nullptr;
}

} // namespace

SidebarRow::SidebarRow(const SidebarEntry& entry, QWidget* parent)
    : QAbstractButton(parent)
    , m_entry(entry)
{
    // Before the name is set: with a screen reader listening, that asks for the interface.
    static const bool accessible = (QAccessible::installFactory(rowAccessible), true);
    (void)accessible;
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The sidebar makes one row at a time reachable by Tab.
    setFocusPolicy(Qt::NoFocus);
    // A page's row is chosen or not; the feedback entry only acts.
    setCheckable(entry.page.has_value());
    describe();
}

void SidebarRow::setEntry(const SidebarEntry& entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    setCheckable(entry.page.has_value());
    describe();
    update();
}

void SidebarRow::describe()
{
    setText(m_entry.title);
    setAccessibleName(m_entry.title);
    QStringList shown;
    if (m_entry.badge > 0)
        shown << QString::number(m_entry.badge);
    if (m_entry.tag)
        shown << m_entry.tag->text;
    setAccessibleDescription(shown.join(QStringLiteral(", ")));
    setChecked(m_entry.selected);
}

double SidebarRow::highlightOpacity() const
{
    if (m_entry.selected)
        return 0.1;
    return m_hover ? 0.05 : 0;
}

QSizeF SidebarRow::badgeSize() const
{
    if (m_entry.badge <= 0)
        return {};
    const QFontMetricsF fm(badgeFont());
    double width = fm.horizontalAdvance(QString::number(m_entry.badge));
    if (m_entry.badgeSymbol)
        width += 9 + 3 + 2 * 6;
    return {std::max(width, badgeHeight), badgeHeight};
}

QSizeF SidebarRow::tagSize() const
{
    if (!m_entry.tag)
        return {};
    const QFontMetricsF fm(badgeFont());
    return {fm.horizontalAdvance(m_entry.tag->text) + 2 * 7, badgeHeight};
}

QRectF SidebarRow::badgeRect() const
{
    const QSizeF badge = badgeSize();
    if (badge.isEmpty())
        return {};
    const QSizeF tag = tagSize();
    const double right = width() - padding - (tag.isEmpty() ? 0 : tag.width() + gap);
    return {right - badge.width(), (height() - badge.height()) / 2, badge.width(), badge.height()};
}

QRectF SidebarRow::tagRect() const
{
    const QSizeF tag = tagSize();
    if (tag.isEmpty())
        return {};
    return {width() - padding - tag.width(), (height() - tag.height()) / 2, tag.width(), tag.height()};
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetricsF fm(titleFont(true));
    double width = 2 * padding + iconWidth + gap + fm.horizontalAdvance(m_entry.title);
    if (const QSizeF badge = badgeSize(); !badge.isEmpty())
        width += gap + badge.width();
    if (const QSizeF tag = tagSize(); !tag.isEmpty())
        width += gap + tag.width();
    return {int(width + 1), 32};
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (const double opacity = highlightOpacity(); opacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(this, opacity));
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    if (hasFocus())
        paintFocusRing(painter);

    const bool selected = m_entry.selected;
    const QColor foreground = selected ? primaryColor(this) : secondaryColor(this);
    // The symbol set draws inside a margin of its own; 16 pixels give the 13-pixel glyph of a symbol font.
    const QRectF icon(padding + (iconWidth - 16) / 2, (height() - 16) / 2.0, 16, 16);
    paintSymbol(painter, icon, m_entry.symbol, foreground);

    double trailing = width() - padding;
    const QRectF badge = badgeRect();
    const QRectF tag = tagRect();
    if (!badge.isEmpty())
        trailing = badge.left() - gap;
    else if (!tag.isEmpty())
        trailing = tag.left() - gap;

    const double titleLeft = padding + iconWidth + gap;
    painter.setFont(titleFont(selected));
    painter.setPen(foreground);
    const QRectF titleBox(titleLeft, 0, std::max(0.0, trailing - titleLeft), height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_entry.title, Qt::ElideRight, int(titleBox.width())));

    if (!badge.isEmpty()) {
        const QColor fill = tintColor(m_entry.badgeTint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        const QColor text = m_entry.badgeTint == Tint::yellow ? QColor(Qt::black) : QColor(Qt::white);
        painter.setFont(badgeFont());
        painter.setPen(text);
        const QString count = QString::number(m_entry.badge);
        if (m_entry.badgeSymbol) {
            const QRectF inner = badge.adjusted(6, 0, -6, 0);
            paintSymbol(painter, QRectF(inner.left(), badge.center().y() - 4.5, 9, 9), *m_entry.badgeSymbol, text);
            painter.drawText(QRectF(inner.left() + 9 + 3, badge.top(), inner.width() - 12, badge.height()),
                             Qt::AlignCenter, count);
        } else {
            painter.drawText(badge, Qt::AlignCenter, count);
        }
    }
    if (!tag.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tintColor(m_entry.tag->tint));
        painter.drawRoundedRect(tag, tag.height() / 2, tag.height() / 2);
        painter.setFont(badgeFont());
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, m_entry.tag->text);
    }
}

void SidebarRow::paintFocusRing(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.restore();
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tessellon::app

#include "moc_SidebarRow.cpp"

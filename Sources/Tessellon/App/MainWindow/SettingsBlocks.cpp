// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/SettingsBlocks.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr double noticePadding = 14;
constexpr double noticeSymbol = 16;

QFont noticeFont() { return systemFont(13, QFont::Medium); }

// Qt's own button interface toggles a checkable button without a click, and so without
// `clicked`: the switch would move while its setting stayed.
class SwitchAccessible final : public QAccessibleWidget {
public:
    explicit SwitchAccessible(Switch* widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* switchAccessible(const QString& key, QObject* object)
{
    if (key != QLatin1String(Switch::staticMetaObject.className()))
        return nullptr;
    auto* widget = qobject_cast<Switch*>(object);
    return widget ? new SwitchAccessible(widget) : nullptr;
}

} // namespace

SettingsPage::SettingsPage(const QString& title, int maxWidth, QWidget* parent)
    : QScrollArea(parent)
    , m_column(new QWidget)
    , m_content(new QVBoxLayout)
{
    setFrameShape(QFrame::NoFrame);
    // The page is no stop of its own: Tab goes to its first control, and the page scrolls to
    // whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    // Kept against the leading edge: a wide window leaves the room on the right.
    centring->addWidget(m_column, 1);
    centring->addStretch(0);
    m_column->setMaximumWidth(maxWidth);
    m_content->setContentsMargins(32, 34, 32, 32);
    m_content->setSpacing(20);
    m_column->setLayout(m_content);
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(systemFont(26, QFont::DemiBold));
    heading->setObjectName(QStringLiteral("pageTitle"));
    // The title row: the title, room, and a page's own controls at the column's right end.
    auto* titleRow = new QWidget;
    m_titleRow = new QHBoxLayout(titleRow);
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->addWidget(heading, 0, Qt::AlignVCenter);
    m_titleRow->addStretch(1);
    m_content->addWidget(titleRow);
    m_content->addStretch(1);
    setWidget(holder);
}

void SettingsPage::setTrailing(QWidget* trailing)
{
    m_titleRow->addWidget(trailing, 0, Qt::AlignVCenter);
}

void SettingsPage::addContent(QWidget* widget)
{
    m_content->insertWidget(m_content->count() - 1, widget);
}

void SettingsPage::addSpacing(int pixels)
{
    m_content->insertSpacing(m_content->count() - 1, pixels);
}

Surface::Surface(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, 0.05));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

OptionRow::OptionRow(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(13));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addSpacing(16);
    layout->addWidget(control, 0, Qt::AlignVCenter);
}

Switch::Switch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    // Before the name is set: with a screen reader listening, that asks for the interface, which
    // is kept for the switch's life.
    static const bool accessible = (QAccessible::installFactory(switchAccessible), true);
    (void)accessible;
    setCheckable(true);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? tintColor(Tint::blue) : primaryColor(this, 0.15));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

Notice::Notice(const QString& symbol, Tint tint, const QString& text, std::optional<QString> action, bool colored,
               QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_action(std::move(action))
    , m_colored(colored)
{
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF Notice::textRect(double width) const
{
    double right = width - noticePadding;
    if (m_action)
        right -= QFontMetricsF(noticeFont()).horizontalAdvance(*m_action) + 12;
    else
        right -= 10 + 12;
    const double left = noticePadding + noticeSymbol + 10;
    return {left, noticePadding, std::max(1.0, right - left), 0};
}

int Notice::heightForWidth(int width) const
{
    const QRectF box = textRect(width);
    const QFontMetricsF fm(noticeFont());
    const QRectF used = fm.boundingRect(QRectF(0, 0, box.width(), 10000), Qt::TextWordWrap, text());
    return int(std::max(used.height(), noticeSymbol) + 2 * noticePadding + 0.999);
}

QSize Notice::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_colored ? tintColor(m_tint) : primaryColor(this);
    fill.setAlphaF(m_colored ? 0.14f : 0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);

    const QRectF box = textRect(width()).adjusted(0, 0, 0, height() - 2 * noticePadding);
    const QFontMetricsF fm(noticeFont());
    const QRectF used = fm.boundingRect(QRectF(0, 0, box.width(), 10000), Qt::TextWordWrap, text());
    const double top = (height() - used.height()) / 2;
    paintSymbol(painter, QRectF(noticePadding, (height() - noticeSymbol) / 2, noticeSymbol, noticeSymbol), m_symbol,
                tintColor(m_tint));
    painter.setFont(noticeFont());
    painter.setPen(primaryColor(this));
    painter.drawText(QRectF(box.left(), top, box.width(), used.height() + 1), Qt::TextWordWrap | Qt::AlignLeft, text());
    if (m_action) {
        painter.setPen(tintColor(Tint::blue));
        painter.drawText(QRectF(0, 0, width() - noticePadding, height()), Qt::AlignRight | Qt::AlignVCenter, *m_action);
    } else {
        paintSymbol(painter, QRectF(width() - noticePadding - 10, (height() - 10) / 2, 10, 10),
                    QStringLiteral("chevron.right"), tertiaryColor(this));
    }
}

} // namespace tessellon::app

#include "moc_SettingsBlocks.cpp"

// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/WidgetCard.h"

#include "Tessellon/App/MainWindow/ClampedLabel.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QContextMenuEvent>
#include <QGraphicsColorizeEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <set>
#include <string>

namespace tessellon::app {

namespace {

constexpr double cardRadius = 14;
constexpr int textPadding = 12;

// Its children fill it, back to front.
class StripBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};

} // namespace

GridCard::GridCard(const QString& title, const std::optional<QString>& description, std::optional<QString> shortcut,
                   std::optional<QString> note, bool centered, QWidget* strip, DesktopPicture& picture, QWidget* parent)
    : QAbstractButton(parent)
    , m_note(std::move(note))
    , m_centered(centered)
    , m_stripBox(new StripBox(this))
    , m_title(textLabel(QString(), systemFont(14, QFont::DemiBold), primaryColor(this), this, false))
    , m_trailing(textLabel(QString(), systemFont(12), secondaryColor(this), this, false))
    , m_description(textLabel(QString(), systemFont(11), secondaryColor(this), this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QWidget* child : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_trailing), static_cast<QWidget*>(m_description)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_note) {
        m_trailing->setFont(systemFont(11, QFont::Medium));
        m_trailing->setPalette([&] {
            QPalette colors = m_trailing->palette();
            colors.setColor(QPalette::WindowText, tintColor(Tint::orange));
            return colors;
        }());
        m_noteMark = new SymbolMark(QStringLiteral("hand.raised.fill"), tintColor(Tint::orange), 12, 10, this);
        // On the card: its labels let the pointer through, so they would never show a tip.
        setToolTip(QStringLiteral("Asks for access the first time it runs"));
    }
    m_description->setAlignment(centered ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    m_description->setWordWrap(centered);
    if (!centered) {
        auto* wallpaper = new Wallpaper(picture, 2.5, m_stripBox);
        wallpaper->setTopCornerRadius(cardRadius);
        wallpaper->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (strip) {
        strip->setParent(m_stripBox);
        strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_stripBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stripBox->setVisible(!centered);
    if (centered && strip) {
        strip->setParent(this);
        strip->setFixedSize(18, 18);
    }
    setTexts(title, description, std::move(shortcut));
}

void GridCard::setTexts(const QString& title, const std::optional<QString>& description, std::optional<QString> shortcut)
{
    m_titleText = title;
    m_title->setText(title);
    setAccessibleName(title);
    m_descriptionText = description.value_or(QString());
    m_description->setText(m_descriptionText);
    // Read whole, also where the card cuts it to two lines.
    m_description->setAccessibleName(m_descriptionText);
    setAccessibleDescription(description.value_or(QString()));
    m_trailing->setText(m_note ? *m_note : shortcut.value_or(QString()));
    resizeEvent(nullptr);
}

QString GridCard::trailing() const
{
    return m_trailing->text();
}

QSize GridCard::sizeHint() const
{
    const int lines = m_description->fontMetrics().lineSpacing() * 2;
    return {250, stripHeight + textPadding * 2 + m_title->sizeHint().height() + 3 + lines};
}

void GridCard::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int titleHeight = m_title->sizeHint().height();
    const int lines = m_description->fontMetrics().lineSpacing() * 2;
    if (!m_centered) {
        m_stripBox->setGeometry(0, 0, w, stripHeight);
        const int trailingWidth = m_trailing->text().isEmpty() ? 0 : m_trailing->sizeHint().width();
        const int top = stripHeight + textPadding;
        const int markWidth = m_noteMark ? m_noteMark->width() + 4 : 0;
        m_title->setGeometry(textPadding, top, std::max(0, w - 2 * textPadding - trailingWidth - markWidth - 8), titleHeight);
        m_trailing->setGeometry(w - textPadding - trailingWidth, top, trailingWidth, titleHeight);
        if (m_noteMark)
            m_noteMark->move(w - textPadding - trailingWidth - 4 - m_noteMark->width(),
                             top + (titleHeight - m_noteMark->height()) / 2);
        const int descriptionWidth = std::max(0, w - 2 * textPadding);
        // Two lines at most; a longer description ends in an ellipsis rather than mid-sentence.
        m_description->setText(ClampedLabel::clamp(m_descriptionText, m_description->font(), descriptionWidth, 2));
        m_description->setGeometry(textPadding, top + titleHeight + 3, descriptionWidth, lines);
        return;
    }
    // The strip's view and the title side by side in the middle, the description under them.
    auto* strip = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const int titleWidth = m_title->sizeHint().width();
    const int rowWidth = 18 + 6 + titleWidth;
    const bool hasDescription = !m_description->text().isEmpty();
    const int descriptionHeight = hasDescription ? m_description->heightForWidth(w - 2 * textPadding) : 0;
    const int total = titleHeight + (hasDescription ? 6 + descriptionHeight : 0);
    const int top = (height() - total) / 2;
    const int left = (w - rowWidth) / 2;
    for (QObject* child : children())
        if (auto* view = qobject_cast<QWidget*>(child); view && view != m_stripBox && view != m_title && view != m_trailing
                                                        && view != m_description && view != m_noteMark)
            view->setGeometry(left, top + (titleHeight - 18) / 2, 18, 18);
    Q_UNUSED(strip);
    m_title->setGeometry(left + 24, top, titleWidth, titleHeight);
    m_description->setGeometry(textPadding, top + titleHeight + 6, w - 2 * textPadding, descriptionHeight);
}

void GridCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, m_hover ? 0.08 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    if (hasFocus()) {
        QColor ring = tintColor(Tint::blue);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cardRadius - 1, cardRadius - 1);
    }
}

void GridCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    update();
}

void GridCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    update();
}

WidgetCard::WidgetCard(widgets::WidgetController& widgets, std::string id, bool showsSwitch, std::optional<QString> badge,
                       std::function<void()> open, const Parts& parts, QWidget* parent)
    : GridCard(QString::fromStdString(id), std::nullopt, std::nullopt, std::move(badge), false, nullptr, parts.picture, parent)
    , m_widgets(widgets)
    , m_id(std::move(id))
    , m_showsSwitch(showsSwitch)
    , m_preview(std::make_unique<IslandModel>(nullptr, parts.widths))
{
    m_preview->pillOnly = true;
    m_preview->setMenuBarHeight(16);
    m_view = new IslandView(*m_preview, parts.images, stripBox());
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setPausesUnseen(true);
    if (showsSwitch) {
        m_switch = new Switch(QString(), this);
        m_switch->resize(m_switch->sizeHint());
        connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { m_widgets.setEnabled(m_id, on); });
    }
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] { open(); });
    // The controller announces before it changes: read it once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &WidgetCard::evaluate, Qt::QueuedConnection);
    connect(&m_widgets.island(), &IslandModel::contentChanged, this, &WidgetCard::followIsland);
    connect(&m_widgets.runtime(), &widgets::WidgetRuntime::activeChanged, this, &WidgetCard::followIsland);
    evaluate();
}

WidgetCard::~WidgetCard() = default;

bool WidgetCard::greyed() const
{
    return m_view->graphicsEffect() != nullptr;
}

void WidgetCard::evaluate()
{
    const auto& loaded = m_widgets.runtime().widgets();
    const auto found = loaded.find(m_id);
    const spec::WidgetSpec* spec = found != loaded.end() ? &found->second.spec : nullptr;
    const QString title = spec && spec->name && !spec->name->empty() ? QString::fromStdString(*spec->name) : QString::fromStdString(m_id);
    std::optional<QString> description;
    if (spec && spec->description)
        description = QString::fromStdString(*spec->description);
    const bool on = m_widgets.isOn(m_id);
    std::optional<QString> shortcut;
    if (on) {
        if (const auto combo = m_widgets.shortcut(m_id)) {
            shortcut = QString::fromStdString(combo->symbol());
            // Its keys open another of ours first: the card says whose they are.
            if (const auto clash = m_widgets.ownClash(m_id); clash && clash->otherActs)
                *shortcut += QStringLiteral(" opens ") + QString::fromStdString(m_widgets.shortcutTitle(clash->other));
        }
    } else if (!m_showsSwitch) {
        shortcut = QStringLiteral("Off");
    }
    setTexts(title, description, shortcut);
    if (m_switch) {
        m_switch->setAccessibleName(QStringLiteral("Turn ") + title + QStringLiteral(" on or off"));
        m_switch->setChecked(on);
    }
    m_on = on;
    followIsland();
    if (on) {
        m_view->setGraphicsEffect(nullptr);
    } else if (!m_view->graphicsEffect()) {
        // Grey at half strength.
        auto* grey = new QGraphicsColorizeEffect(m_view);
        grey->setColor(QColor(128, 128, 128, 128));
        grey->setStrength(1.0);
        m_view->setGraphicsEffect(grey);
    }
    showPreview();
}

void WidgetCard::showPreview()
{
    const auto& loaded = m_widgets.runtime().widgets();
    const auto found = loaded.find(m_id);
    if (found == loaded.end())
        return; // keeps what it shows
    const auto& spec = found->second.spec;
    const bool listed = spec.preview && spec.preview->states && !spec.preview->states->empty();
    auto content = m_widgets.runtime().previewContent(m_id, listed ? spec.preview->states->front() : spec.initial);
    const IslandContent* shown = m_preview->content();
    const bool same = content ? shown && *shown == *content : !shown;
    if (!same)
        m_preview->setContent(std::move(content));
}

void WidgetCard::followIsland()
{
    // Moved only as the island moves them on the widget's own data, not on the preview's; a widget
    // that is off would not move (and greyed, the effect would draw all of it at every frame).
    std::set<std::string> moving;
    const widgets::WidgetRuntime& runtime = m_widgets.runtime();
    const auto& active = runtime.active();
    const IslandContent* shown = m_widgets.island().content();
    if (m_on && active && active->id == m_id && !runtime.previewing() && shown
        && shown->key.toStdString() == active->id + "." + active->state)
        moving = shown->movingGlyphs();
    m_view->setMoving(std::move(moving));
}

void WidgetCard::resizeEvent(QResizeEvent* event)
{
    GridCard::resizeEvent(event);
    if (m_switch)
        m_switch->move(width() - m_switch->width() - 10, 10);
}

void WidgetCard::contextMenuEvent(QContextMenuEvent* event)
{
    const bool on = m_widgets.isOn(m_id);
    QMenu menu(this);
    QAction* toggle = menu.addAction(on ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"));
    if (menu.exec(event->globalPos()) == toggle)
        m_widgets.setEnabled(m_id, !on);
}

} // namespace tessellon::app

#include "moc_WidgetCard.cpp"

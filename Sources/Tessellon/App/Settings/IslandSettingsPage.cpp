// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/IslandSettingsPage.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/FallbackCard.h"
#include "Tessellon/App/Settings/IslandStylePicture.h"
#include "Tessellon/App/Settings/OrderCard.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

QLabel* pageLabel(const QString& text, const QFont& font, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

void colour(QLabel* label, const QColor& color)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

// A symbol drawn at a fixed size.
} // namespace

IslandSettingsPage::IslandSettingsPage(widgets::WidgetController& widgets, const SettingsParts& parts, QWidget* parent)
    : SettingsPage(QStringLiteral("Island"), 900, parent)
    , m_widgets(widgets)
    , m_parts(parts)
{
    m_fallback = new FallbackCard(widgets, parts.island, parts.desktop, parts.images, parts.widths, &parts.defaults);
    addContent(m_fallback);
    m_order = new OrderCard(widgets);
    addContent(m_order);

    auto* style = new QWidget;
    auto* styleLayout = new QVBoxLayout(style);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(10);
    styleLayout->addWidget(pageLabel(QStringLiteral("Style"), systemFont(13, QFont::DemiBold)));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    m_notch = new ChoiceTile(QStringLiteral("Notch"), std::nullopt, false, new IslandStylePicture(false));
    m_pill = new ChoiceTile(QStringLiteral("Pill Below Menu Bar"), std::nullopt, false, new IslandStylePicture(true));
    connect(m_notch, &QAbstractButton::clicked, this, [this] { setStyle(false); });
    connect(m_pill, &QAbstractButton::clicked, this, [this] { setStyle(true); });
    tiles->addWidget(m_notch);
    tiles->addWidget(m_pill);
    styleLayout->addLayout(tiles);
    addContent(style);

    auto* options = new Surface;
    auto* rows = options->rows();
    using Choice = core::IslandScreen::Choice;
    if (auto* window = m_parts.islandWindow) {
        m_screen = new ChoiceMenu<Choice>([window] { return window->islandScreen(); },
            [window](const Choice& choice) { window->setIslandScreen(choice); }, {}, false);
        m_screen->setAccessibleName(QStringLiteral("Show on"));
        rows->addWidget(new OptionRow(QStringLiteral("Show on"), m_screen));
        rows->addWidget(new Divider);
    }
    m_switch = new ChoiceMenu<bool>([this] { return m_widgets.switchesThroughAll(); },
        [this](const bool& all) { setSwitchesThroughAll(all); },
        {{QStringLiteral("Widgets Showing Now"), false}, {QStringLiteral("All Widgets"), true}}, false);
    m_switch->setAccessibleName(QStringLiteral("Switch between"));
    rows->addWidget(new OptionRow(QStringLiteral("Switch between"), m_switch));
    if (auto* window = m_parts.islandWindow) {
        rows->addWidget(new Divider);
        m_recordings = new Switch(QStringLiteral("Show in screen recordings"));
        connect(m_recordings, &QAbstractButton::clicked, this, [window](bool on) { window->setShowsInRecordings(on); });
        rows->addWidget(new OptionRow(QStringLiteral("Show in screen recordings"), m_recordings));
    }
    auto* optionsBlock = new QWidget;
    auto* blockLayout = new QVBoxLayout(optionsBlock);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(6);
    blockLayout->addWidget(options);
    if (m_parts.islandWindow) {
        // X11 cannot keep other programs from seeing a window: the row says what it can do.
        auto* note = pageLabel(QString::fromUtf8(widgets::IslandSettings::recordingsNote), systemFont(11));
        note->setContentsMargins(16, 0, 16, 0);
        colour(note, secondaryColor(note));
        blockLayout->addWidget(note);
    }
    addContent(optionsBlock);

    m_warning = new QWidget;
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(6);
    const QColor orange = tintColor(Tint::orange);
    warningLayout->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), orange, 14, m_warning), 0, Qt::AlignTop);
    auto* warningText = pageLabel(QString::fromUtf8(keysWarning), systemFont(12), m_warning);
    colour(warningText, orange);
    warningLayout->addWidget(warningText, 1);
    addContent(m_warning);

    // Owners announce before they change: read them once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &IslandSettingsPage::evaluate, Qt::QueuedConnection);
    if (auto* window = m_parts.islandWindow)
        connect(window, &widgets::IslandSettings::willChange, this, &IslandSettingsPage::evaluate, Qt::QueuedConnection);
    connect(&m_parts.island, &IslandModel::prefersPillChanged, this, &IslandSettingsPage::evaluate);
    evaluate();
}

void IslandSettingsPage::evaluate()
{
    const bool pill = m_parts.island.prefersPill();
    m_notch->setSelected(!pill);
    m_pill->setSelected(pill);
    if (m_screen) {
        std::vector<ChoiceMenu<core::IslandScreen::Choice>::Option> screens;
        for (const auto& option : m_parts.islandWindow->islandScreenOptions())
            screens.push_back({option.title, option.value});
        m_screen->setOptions(std::move(screens));
    }
    m_switch->refresh();
    if (m_recordings)
        m_recordings->setChecked(m_parts.islandWindow->showsInRecordings());
    m_warning->setVisible(!m_widgets.holdsKeys());
}

bool IslandSettingsPage::showsKeysWarning() const
{
    return !m_warning->isHidden();
}

void IslandSettingsPage::setStyle(bool pill)
{
    // The page follows the controller, so its announcement is what redraws the tiles.
    emit m_widgets.willChange();
    m_parts.island.setPrefersPill(pill);
}

void IslandSettingsPage::setSwitchesThroughAll(bool all)
{
    emit m_widgets.willChange();
    m_parts.defaults.setBool(QString::fromLatin1(throughAllKey), all);
    m_widgets.runtime().evaluate();
}

} // namespace tessellon::app

#include "moc_IslandSettingsPage.cpp"

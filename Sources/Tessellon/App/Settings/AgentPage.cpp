// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/AgentPage.h"

#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/InstallTiles.h"
#include "Tessellon/App/Settings/LogoImage.h"
#include "Tessellon/App/Settings/PageActions.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

QLabel* plainLabel(const QString& text, const QFont& font, bool wraps = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    return label;
}

void paintLabel(QWidget* widget, const QColor& color)
{
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    widget->setPalette(colors);
}

bool sameAgents(const std::vector<agents::KnownAgent>& a, const std::vector<agents::KnownAgent>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const auto& x, const auto& y) { return x.agent == y.agent && x.installGuide == y.installGuide; });
}

// A symbol at a fixed size and colour.
const std::vector<ChoiceMenu<spec::IdeasSchedule>::Option>& scheduleOptions()
{
    using Kind = spec::IdeasSchedule::Kind;
    static const std::vector<ChoiceMenu<spec::IdeasSchedule>::Option> options{
        {QStringLiteral("Daily"), Kind::daily},
        {QStringLiteral("Every 3 Days"), Kind::everyFewDays},
        {QStringLiteral("Weekly"), Kind::weekly},
        {QStringLiteral("Only When I Ask"), Kind::never},
    };
    return options;
}

} // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(systemFont(13));
    return {fm.horizontalAdvance(text()) + 4, std::max(fm.height(), 22)};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = tintColor(Tint::blue);
    if (isDown())
        color = color.darker(130);
    painter.setPen(color);
    painter.setFont(systemFont(13));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(color, 1));
        painter.drawLine(QPointF(2, height() - 3.5), QPointF(width() - 2, height() - 3.5));
    }
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QWidget(parent)
{
    setFont(systemFont(13));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    setToolTip(text);
    updateGeometry();
    update();
}

QSize MiddleElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), 80), fontMetrics().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(secondaryColor(this));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
}

AgentPage::AgentPage(AgentSettings& agents, AgentPageParts parts, QWidget* parent)
    : SettingsPage(QStringLiteral("Agent"), 900, parent)
    , m_agents(agents)
    , m_parts(std::move(parts))
{
    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_missing = new LinkButton(QStringLiteral("Missing an Agent?"));
    connect(m_missing, &QAbstractButton::clicked, this, [this] {
        if (m_parts.requestAgent)
            m_parts.requestAgent();
    });
    buttons->addWidget(m_missing);
    m_lookAgain = new TessButton(QStringLiteral("Look Again"));
    connect(m_lookAgain, &QAbstractButton::clicked, this, [this] { m_agents.detect(); });
    buttons->addWidget(m_lookAgain);
    setTrailing(trailing);

    m_invitationHolder = new QWidget;
    auto* invitation = new QVBoxLayout(m_invitationHolder);
    invitation->setContentsMargins(0, 0, 0, 0);
    addContent(m_invitationHolder);

    m_tileGrid = new QWidget;
    new AdaptiveGrid(150, 12, m_tileGrid);
    addContent(m_tileGrid);

    // The chosen agent's options.
    m_options = new Surface;
    auto* rows = m_options->rows();
    rows->setSpacing(0);
    m_model = new ModelMenu(
        [this]() -> std::optional<std::string> {
            if (!m_menuAgent)
                return std::nullopt;
            const auto& picked = m_agents.pickedModels();
            const auto found = picked.find(*m_menuAgent);
            return found == picked.end() ? std::nullopt : std::optional(found->second);
        },
        [this](const std::optional<std::string>& model) { pickModel(model); }, {{QStringLiteral("Default"), std::nullopt}}, true);
    m_model->setAccessibleName(QStringLiteral("Model"));
    rows->addWidget(new OptionRow(QStringLiteral("Model"), m_model));

    m_problem = new QWidget;
    auto* problem = new QHBoxLayout(m_problem);
    problem->setContentsMargins(16, 0, 16, 10);
    problem->setSpacing(6);
    const auto orange = [](const QWidget*) { return tintColor(Tint::orange); };
    problem->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), orange, 14, 12), 0, Qt::AlignTop);
    m_problemText = plainLabel(QString(), systemFont(11), true);
    m_problemText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    paintLabel(m_problemText, tintColor(Tint::orange));
    problem->addWidget(m_problemText, 1);
    rows->addWidget(m_problem);

    rows->addWidget(new Divider);
    m_screenshot = new Switch(QStringLiteral("Screenshot"));
    connect(m_screenshot, &QAbstractButton::clicked, this, [this](bool on) { m_agents.setSendsScreenshot(on); });
    rows->addWidget(new OptionRow(QStringLiteral("Send a screenshot of the window you're in"), m_screenshot));
    rows->addWidget(new Divider);

    auto* folder = new QWidget;
    auto* folderLayout = new QHBoxLayout(folder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    m_folder = new MiddleElidedLabel;
    folderLayout->addWidget(m_folder, 1, Qt::AlignVCenter);
    m_choose = new TessButton(QStringLiteral("Choose…"));
    m_choose->setControlSize(TessButton::ControlSize::small);
    connect(m_choose, &QAbstractButton::clicked, this, [this] { m_agents.chooseDirectory(); });
    folderLayout->addWidget(m_choose, 0, Qt::AlignVCenter);
    auto* worksIn = new OptionRow(QStringLiteral("Works in"), folder);
    // The path may be long: it gives way before the title does.
    folder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rows->addWidget(worksIn);
    addContent(m_options);

    // How often it looks for ideas.
    m_ideas = new QWidget;
    auto* ideas = new QVBoxLayout(m_ideas);
    ideas->setContentsMargins(0, 8, 0, 0);
    ideas->setSpacing(10);
    auto* ideaHeading = new QVBoxLayout;
    ideaHeading->setSpacing(2);
    ideaHeading->addWidget(plainLabel(QStringLiteral("Widget ideas"), systemFont(13, QFont::DemiBold)));
    m_ideasText = plainLabel(QString(), systemFont(12), true);
    paintLabel(m_ideasText, secondaryColor(m_ideasText));
    ideaHeading->addWidget(m_ideasText);
    ideas->addLayout(ideaHeading);
    auto* ideaCard = new Surface;
    m_ideasMenu = new ChoiceMenu<spec::IdeasSchedule>([this] { return m_agents.ideasSchedule(); },
        [this](const spec::IdeasSchedule& schedule) { m_agents.setIdeasSchedule(schedule); }, scheduleOptions(), false);
    m_ideasMenu->setAccessibleName(QStringLiteral("Look for ideas"));
    ideaCard->rows()->addWidget(new OptionRow(QStringLiteral("Look for ideas"), m_ideasMenu));
    ideas->addWidget(ideaCard);
    addContent(m_ideas);

    m_setup = new AgentSetupBlock(m_parts.executable, m_parts.logo, m_parts.clipboard);
    addContent(m_setup);

    for (auto signal : {&AgentSettings::detectedChanged, &AgentSettings::notInstalledChanged, &AgentSettings::detectingChanged,
             &AgentSettings::selectedIDChanged, &AgentSettings::directoryChanged, &AgentSettings::sendsScreenshotChanged,
             &AgentSettings::ideasScheduleChanged, &AgentSettings::modelsChanged, &AgentSettings::loadingModelsChanged,
             &AgentSettings::modelProblemsChanged, &AgentSettings::pickedModelsChanged})
        connect(&m_agents, signal, this, &AgentPage::evaluate);
    evaluate();
}

AgentPage::~AgentPage() = default;

std::vector<ChoiceTile*> AgentPage::tiles() const
{
    std::vector<ChoiceTile*> all(m_agentTiles.begin(), m_agentTiles.end());
    all.insert(all.end(), m_installTiles.begin(), m_installTiles.end());
    if (m_none)
        all.push_back(m_none);
    return all;
}

QString AgentPage::modelProblem() const
{
    return m_problem->isHidden() ? QString() : m_problemText->text();
}

void AgentPage::rebuildTiles()
{
    auto* grid = static_cast<AdaptiveGrid*>(m_tileGrid->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_agentTiles.clear();
    m_installTiles.clear();
    for (const auto& agent : m_agents.detected()) {
        auto* logo = new LogoImage(m_parts.logo(agent.id), QSize(30, 30));
        if (agent.color)
            paintLabel(logo, colorFromTint(std::optional<std::string_view>(*agent.color)));
        auto* tile = new ChoiceTile(QString::fromStdString(agent.name), std::nullopt, false, logo);
        connect(tile, &QAbstractButton::clicked, this, [this, id = agent.id] { m_agents.setSelectedID(id); });
        m_agentTiles.push_back(tile);
        grid->addWidget(tile);
    }
    for (const auto& known : m_agents.notInstalled()) {
        auto* tile = new InstallTile(known, m_parts.logo(known.agent.id), m_parts.opener);
        m_installTiles.push_back(tile);
        grid->addWidget(tile);
    }
    m_none = new ChoiceTile(QStringLiteral("None"), std::nullopt, false,
        new SymbolMark(QStringLiteral("circle.slash"), QColor(), 30, 22));
    connect(m_none, &QAbstractButton::clicked, this, [this] { m_agents.setSelectedID(std::string("none")); });
    grid->addWidget(m_none);
    m_builtDetected = m_agents.detected();
    m_builtMissing = m_agents.notInstalled();
}

void AgentPage::rebuildInvitation()
{
    delete m_noAgent;
    m_noAgent = new NoAgentInstalled(m_parts.logos, m_agents.notInstalled(), m_parts.logo, m_parts.opener);
    m_invitationHolder->layout()->addWidget(m_noAgent);
    m_builtInvitation = m_agents.notInstalled();
}

void AgentPage::evaluate()
{
    const bool detecting = m_agents.detecting();
    m_lookAgain->setText(detecting ? QStringLiteral("Looking…") : QStringLiteral("Look Again"));
    m_lookAgain->setEnabled(!detecting);
    m_lookAgain->updateGeometry();

    const bool invitation = m_agents.detected().empty() && !detecting;
    if (invitation && (!m_noAgent || !sameAgents(m_builtInvitation, m_agents.notInstalled())))
        rebuildInvitation();
    m_invitationHolder->setVisible(invitation);
    if (!m_built || m_builtDetected != m_agents.detected() || !sameAgents(m_builtMissing, m_agents.notInstalled())) {
        rebuildTiles();
        m_built = true;
    }
    m_tileGrid->setVisible(!invitation);

    const auto selected = invitation ? std::nullopt : m_agents.selected();
    for (std::size_t i = 0; i < m_agentTiles.size(); ++i)
        m_agentTiles[i]->setSelected(selected && selected->id == m_builtDetected[i].id);
    m_none->setSelected(!selected);

    m_options->setVisible(selected.has_value());
    m_ideas->setVisible(selected.has_value());
    if (selected) {
        const std::string& id = selected->id;
        m_menuAgent = id;
        // The list is asked for when the card comes on screen and whenever its agent changes.
        if (isVisible() && m_askedFor != id) {
            m_askedFor = id;
            m_agents.loadModels();
        }
        std::vector<ModelMenu::Option> options{{QStringLiteral("Default"), std::nullopt}};
        if (const auto found = m_agents.models().find(id); found != m_agents.models().end()) {
            for (const auto& model : found->second)
                options.push_back({QString::fromStdString(model.name), model.id});
        }
        m_model->setOptions(std::move(options));
        m_model->setEnabled(!m_agents.loadingModels());
        const auto problem = m_agents.modelProblems().find(id);
        m_problem->setVisible(problem != m_agents.modelProblems().end());
        m_problemText->setText(problem != m_agents.modelProblems().end() ? QString::fromStdString(problem->second) : QString());
        m_screenshot->setChecked(m_agents.sendsScreenshot());
        m_folder->setText(homeAbbreviated(m_agents.directory(), m_parts.home));
        m_ideasText->setText(QString::fromStdString(selected->name)
            + QStringLiteral(" looks through your activity for things a widget could do for you, but not while 6 ideas are "
                             "waiting. What it reads, like window titles, sites, and copied and on-screen text, goes to its "
                             "model."));
        m_ideasMenu->refresh();
    } else {
        m_menuAgent.reset();
        m_askedFor.reset();
    }
    m_setup->setAgents(invitation ? std::vector<agents::AgentInfo>{} : m_agents.detected());
}

void AgentPage::pickModel(const std::optional<std::string>& model)
{
    const auto selected = m_agents.selected();
    if (!selected)
        return;
    auto picked = m_agents.pickedModels();
    if (model)
        picked.insert_or_assign(selected->id, *model);
    else
        picked.erase(selected->id);
    m_agents.setPickedModels(std::move(picked));
}

void AgentPage::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    evaluate();
}

void AgentPage::hideEvent(QHideEvent* event)
{
    SettingsPage::hideEvent(event);
    // Shown again, the card asks for the list again.
    m_askedFor.reset();
}

} // namespace tessellon::app

#include "moc_AgentPage.cpp"

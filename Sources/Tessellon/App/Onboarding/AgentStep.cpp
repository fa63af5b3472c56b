// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/AgentStep.h"

#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Authoring/AgentLogoStack.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "Tessellon/App/Settings/LogoImage.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr int columnsAt520 = 4; // columns of at least 120 pixels, 10 apart, in the step's 520
constexpr double tileRadius = 14;

QString path(const std::optional<std::filesystem::path>& file)
{
    return file ? QString::fromStdString(file->string()) : QString();
}

} // namespace

AgentTile::AgentTile(const QString& name, std::optional<QString> logo, std::optional<QColor> tint, bool selected,
                     std::optional<QString> badge, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_selected(selected)
    , m_badge(std::move(badge))
{
    setText(name);
    setAccessibleName(name);
    // A choice says what is chosen, as the settings pages' tiles do.
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 20, 8, 20);
    layout->setSpacing(12);
    const int side = selected ? 31 : 28; // the chosen logo stands a little larger
    auto* image = new LogoImage(logo && !logo->isEmpty() ? logo : std::nullopt, QSize(side, side), this);
    image->setFixedSize(side, side);
    QPalette colors = image->palette();
    colors.setColor(QPalette::WindowText, tint.value_or(primaryColor(this)));
    image->setPalette(colors);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    auto* label = plainLabel(name, systemFont(13, QFont::DemiBold), this);
    setTextColor(label, selected ? primaryColor(this) : secondaryColor(this));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 0, Qt::AlignHCenter);
}

QSize AgentTile::sizeHint() const
{
    return {120, 20 + 28 + 12 + 18 + 20 + 3};
}

void AgentTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AgentTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AgentTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = m_selected ? accent() : primaryColor(this, m_hover ? 0.07 : 0.05);
    if (m_selected)
        fill.setAlphaF(0.14f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    if (m_selected) {
        QColor border = accent();
        border.setAlphaF(0.8f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), tileRadius - 0.75, tileRadius - 0.75);
    }
    const QRectF corner(width() - 10 - 14, 10, 14, 14);
    if (m_selected)
        paintSymbol(painter, corner, QStringLiteral("checkmark.circle.fill"), accent());
    else if (m_badge)
        paintSymbol(painter, corner, *m_badge, tertiaryColor(this));
}

AgentStep::State AgentStep::state(bool detecting, bool anyDetected)
{
    if (detecting && !anyDetected)
        return State::searching;
    return anyDetected ? State::found : State::nothingFound;
}

QString AgentStep::title(State state)
{
    return state == State::nothingFound ? QStringLiteral("Add a coding agent") : QStringLiteral("Pick your coding agent");
}

std::optional<QColor> AgentStep::agentColor(const std::optional<std::string>& text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text || !hex.match(QString::fromStdString(*text)).hasMatch())
        return std::nullopt;
    return QColor(QString::fromStdString(*text));
}

bool AgentStep::opensGuide(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

AgentStep::AgentStep(AgentSettings& agents, widgets::WidgetController& widgets, std::function<void()> requestAgent,
                     QWidget* parent)
    : QWidget(parent)
    , m_agents(agents)
    , m_widgets(widgets)
    , m_requestAgent(std::move(requestAgent))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    m_title = new StepTitle(QString(), QStringLiteral("Tessellon uses it to build widgets and suggest new ones."), this);
    layout->addWidget(m_title);
    auto* content = new QWidget(this);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(20);
    layout->addWidget(content);
    layout->addStretch(1);

    // Several properties change at the end of one search: rebuild once for them.
    const auto queue = [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    connect(&m_agents, &AgentSettings::detectedChanged, this, queue);
    connect(&m_agents, &AgentSettings::notInstalledChanged, this, queue);
    connect(&m_agents, &AgentSettings::detectingChanged, this, queue);
    connect(&m_agents, &AgentSettings::selectedIDChanged, this, queue);
    connect(&m_agents, &AgentSettings::ideasScheduleChanged, this, queue);
    rebuild();
}

AgentStep::State AgentStep::state() const
{
    return state(m_agents.detecting(), !m_agents.detected().empty());
}

QString AgentStep::titleText() const
{
    return m_title->title();
}

void AgentStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (Arrival& arrival : m_arrivals)
        arrival.arrive();
    for (auto* stack : findChildren<AgentLogoStack*>())
        QTimer::singleShot(150, stack, [stack] { stack->setFanned(true, Spring{0.45, 0.6}); });
}

void AgentStep::rebuild()
{
    // The tiles are made anew: the keyboard stays on the agent it was on, and moving it there makes
    // a screen reader say the tile again, "Selected" now included.
    std::optional<QString> focused;
    for (AgentTile* tile : m_tiles)
        if (tile->hasFocus())
            focused = tile->text();
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_tiles.clear();
    m_arrivals.clear();
    m_ideas = nullptr;
    m_lookAgain = nullptr;
    m_missing = nullptr;

    const State now = state();
    m_title->setTitle(title(now));
    QWidget* parent = m_content->parentWidget();

    if (now == State::searching) {
        auto* spinner = new QProgressBar(parent);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        spinner->setAccessibleName(QStringLiteral("Looking for coding agents"));
        m_content->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }

    if (now == State::nothingFound) {
        auto* card = new Card(surfaceFill(), 14, parent);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);
        std::vector<AgentLogoStack::Logo> logos = m_widgets.agentLogos();
        auto* stack = new AgentLogoStack(std::move(logos), m_shown, card);
        column->addWidget(stack, 0, Qt::AlignHCenter);
        auto* text = plainLabel(QStringLiteral("None found. Widgets still work, and you can add one later in Settings."),
            systemFont(13), card, true);
        text->setAlignment(Qt::AlignHCenter);
        setTextColor(text, secondaryColor(card));
        column->addWidget(text);
        auto* again = new TessButton(QStringLiteral("Look Again"), card);
        connect(again, &TessButton::clicked, &m_agents, &AgentSettings::detect);
        column->addWidget(again, 0, Qt::AlignHCenter);
        m_lookAgain = again;
        m_content->addWidget(card);
    }

    // The tiles: found agents, then install links for the missing ones.
    auto* tiles = new QWidget(parent);
    auto* tilesColumn = new QVBoxLayout(tiles);
    tilesColumn->setContentsMargins(0, 0, 0, 0);
    tilesColumn->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (int column = 0; column < columnsAt520; ++column)
        grid->setColumnStretch(column, 1);
    const auto selected = m_agents.selected();
    int index = 0;
    const auto place = [&](AgentTile* tile) {
        grid->addWidget(tile, index / columnsAt520, index % columnsAt520);
        m_tiles.push_back(tile);
        m_arrivals.emplace_back(*tile, index * Arrival::stagger, m_shown);
        ++index;
    };
    for (const auto& agent : m_agents.detected()) {
        const bool chosen = selected && selected->id == agent.id;
        auto* tile = new AgentTile(QString::fromStdString(agent.name), path(m_widgets.agentLogo(agent.id)),
            agentColor(agent.color), chosen, std::nullopt, tiles);
        const std::string id = agent.id;
        connect(tile, &AgentTile::clicked, &m_agents, [this, id] { m_agents.setSelectedID(id); });
        place(tile);
    }
    for (const auto& known : m_agents.notInstalled()) {
        const QString name = QString::fromStdString(known.agent.name);
        auto* tile = new AgentTile(name, path(m_widgets.agentLogo(known.agent.id)), secondaryColor(this), false,
            QStringLiteral("arrow.up.right"), tiles);
        tile->setToolTip(QStringLiteral("Install ") + name);
        tile->setAccessibleDescription(QStringLiteral("Install ") + name);
        const QString guide = known.installGuide ? QString::fromStdString(*known.installGuide) : QString();
        connect(tile, &AgentTile::clicked, this, [guide] {
            if (opensGuide(guide))
                QDesktopServices::openUrl(QUrl(guide));
        });
        place(tile);
    }
    tilesColumn->addLayout(grid);
    for (AgentTile* tile : m_tiles)
        if (focused == tile->text())
            tile->setFocus(Qt::OtherFocusReason);
    auto* missing = new QPushButton(QStringLiteral("Missing an Agent?"), tiles);
    missing->setFlat(true);
    missing->setCursor(Qt::PointingHandCursor);
    missing->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    QPalette link = missing->palette();
    link.setColor(QPalette::ButtonText, systemBlue());
    missing->setPalette(link);
    missing->setFont(systemFont(13));
    connect(missing, &QPushButton::clicked, this, [this] { m_requestAgent(); });
    tilesColumn->addWidget(missing, 0, Qt::AlignLeft);
    m_missing = missing;
    m_content->addWidget(tiles);

    if (now != State::found || !selected)
        return;
    auto* row = new Card(surfaceFill(), 14, parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(14);
    line->addWidget(new IconSquare(QStringLiteral("lightbulb.fill"), systemYellow(), 30, 8, 14, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("Look for widget ideas"), systemFont(13, QFont::DemiBold), row));
    auto* detail = plainLabel(QStringLiteral("Every so often, ") + QString::fromStdString(selected->name)
            + QStringLiteral(" reads recent activity and suggests widgets. What it reads goes to its model."),
        systemFont(11), row, true);
    setTextColor(detail, secondaryColor(row));
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addSpacing(12);
    using Kind = spec::IdeasSchedule::Kind;
    using Menu = ChoiceMenu<Kind>;
    auto* menu = new Menu([this] { return m_agents.ideasSchedule().kind(); },
        [this](const Kind& kind) { m_agents.setIdeasSchedule(spec::IdeasSchedule(kind)); },
        {{QStringLiteral("Daily"), Kind::daily}, {QStringLiteral("Every 3 Days"), Kind::everyFewDays},
            {QStringLiteral("Weekly"), Kind::weekly}, {QStringLiteral("Only When I Ask"), Kind::never}},
        false, row);
    menu->setAccessibleName(QStringLiteral("Look for widget ideas"));
    line->addWidget(menu, 0, Qt::AlignVCenter);
    m_ideas = row;
    m_content->addWidget(row);
}

} // namespace tessellon::app

#include "moc_AgentStep.cpp"

// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/SuggestedRow.h"

#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Authoring/LogoGlyph.h"
#include "Tessellon/App/Ideas/IdeaTile.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/App/Ideas/TintedIconLabel.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Stats/DateText.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tessellon::app {

namespace {

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t earlyMs = 14'400'000; // the schedule looks 4 hours before its interval is up
constexpr const char* toolPrefix = "mcp__tessellon__";

std::optional<std::int64_t> intervalMs(spec::IdeasSchedule schedule)
{
    switch (schedule.kind()) {
    case spec::IdeasSchedule::Kind::daily: return dayMs;
    case spec::IdeasSchedule::Kind::everyFewDays: return 3 * dayMs;
    case spec::IdeasSchedule::Kind::weekly: return 7 * dayMs;
    case spec::IdeasSchedule::Kind::never: return std::nullopt;
    }
    return std::nullopt;
}

// "yesterday", "2 hours ago": the largest whole unit of the time since, in the user's locale,
// by name where the locale has one.
QString relativeText(std::int64_t since)
{
    struct Unit {
        std::int64_t ms;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {7 * dayMs, UDAT_REL_UNIT_WEEK}, {dayMs, UDAT_REL_UNIT_DAY}, {3'600'000, UDAT_REL_UNIT_HOUR},
        {60'000, UDAT_REL_UNIT_MINUTE}, {1000, UDAT_REL_UNIT_SECOND}};
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    Unit chosen = units[std::size(units) - 1];
    for (const Unit& unit : units)
        if (std::llabs(since) >= unit.ms) {
            chosen = unit;
            break;
        }
    const double amount = -double(since / chosen.ms);
    icu::UnicodeString text;
    formatter.format(amount, chosen.unit, text, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The yellow card of the section's two cards.
class Callout : public QWidget {
public:
    explicit Callout(QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 16, 18, 16);
        row->setSpacing(12);
    }
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tintColor(Tint::yellow);
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The animated logo and a one-line text.
QWidget* makeProgressLine(QLabel*& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new LogoGlyph(line), 0, Qt::AlignVCenter);
    text = textLabel(QString(), systemFont(13), secondaryColor(parent), line, false);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1, Qt::AlignVCenter);
    return line;
}

void setLine(QLabel* label, const QString& text)
{
    label->setAccessibleName(text);
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(label->width(), 200)));
}

} // namespace

SuggestedRow::State SuggestedRow::state(bool hasAgent, bool detecting, bool hasOpenIdeas, bool working)
{
    if (!hasAgent)
        return detecting ? State::waiting : State::connect;
    if (!hasOpenIdeas)
        return working ? State::working : State::idle;
    return working ? State::progress : State::tiles;
}

QString SuggestedRow::progressText(const agents::Conversation& conversation)
{
    if (!conversation.messages.empty() && conversation.messages.back().tool) {
        QString tool = QString::fromStdString(*conversation.messages.back().tool);
        tool.remove(QLatin1String(toolPrefix));
        return QStringLiteral("Using ") + tool;
    }
    return QStringLiteral("Looking through your activity\u2026");
}

std::optional<QString> SuggestedRow::error(const agents::Conversation& conversation)
{
    using Message = agents::Conversation::Message;
    if (conversation.messages.empty())
        return std::nullopt;
    const Message& last = conversation.messages.back();
    if (last.role != Message::Role::Agent || last.status == Message::Status::Working || !last.error
        || *last.error == SuggestionsModel::stopped)
        return std::nullopt;
    return QString::fromStdString(*last.error);
}

bool SuggestedRow::soonAfterLastLook(std::optional<std::int64_t> lastLook, spec::IdeasSchedule schedule, std::int64_t now)
{
    if (!lastLook || schedule.kind() == spec::IdeasSchedule::Kind::never)
        return false;
    return now - *lastLook < dayMs;
}

std::optional<std::int64_t> SuggestedRow::nextLook(std::optional<std::int64_t> lastLook, spec::IdeasSchedule schedule)
{
    const auto interval = intervalMs(schedule);
    if (!lastLook || !interval)
        return std::nullopt;
    return *lastLook + *interval - earlyMs;
}

std::optional<QString> SuggestedRow::confirmationMessage(std::optional<std::int64_t> lastLook,
                                                         spec::IdeasSchedule schedule, std::int64_t now)
{
    const auto next = nextLook(lastLook, schedule);
    if (!next)
        return std::nullopt;
    stats::DateText dates;
    return QStringLiteral("Your agent last looked ") + relativeText(now - *lastLook)
           + QStringLiteral(". It looks again by itself from ") + dates.format(*next, "EEEEjmm")
           + QStringLiteral(", once you've used your computer for a while.");
}

SuggestedRow::SuggestedRow(AppModel& app, widgets::WidgetController& widgets, SuggestionsModel& model,
                           AgentSettings& agents, const WidgetCard::Parts& parts, std::function<std::int64_t()> now,
                           QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_model(model)
    , m_agents(agents)
    , m_parts(parts)
    , m_now(now ? std::move(now) : std::function<std::int64_t()>([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    setAccessibleName(QStringLiteral("Spotted in Your Activity"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TintedIconLabel(QStringLiteral("lightbulb.fill"), QStringLiteral("Spotted in Your Activity"),
                                          tintColor(Tint::yellow), systemFont(13, QFont::DemiBold), this));

    auto* connect = new Callout(this);
    m_connectCard = connect;
    connect->row()->addWidget(textLabel(QStringLiteral("Connect an agent to get widget ideas from your activity."),
                                        systemFont(13), secondaryColor(this), connect), 1);
    m_chooseAgent = new TessButton(QStringLiteral("Choose Agent"), connect);
    m_chooseAgent->setProminent(true);
    m_chooseAgent->setAccessibleName(QStringLiteral("Choose Agent"));
    connect->row()->addWidget(m_chooseAgent, 0, Qt::AlignVCenter);
    column->addWidget(connect);

    auto* working = new Callout(this);
    m_workingCard = working;
    working->row()->addWidget(makeProgressLine(m_workingText, working), 1, Qt::AlignVCenter);
    m_workingStop = new TessButton(QStringLiteral("Stop"), working);
    m_workingStop->setAccessibleName(QStringLiteral("Stop"));
    working->row()->addWidget(m_workingStop, 0, Qt::AlignVCenter);
    column->addWidget(working);

    auto* idle = new Callout(this);
    m_idleCard = idle;
    auto* idleText = new QVBoxLayout;
    idleText->setSpacing(4);
    idleText->addWidget(textLabel(QStringLiteral("Your agent can look through your activity for things a widget could do for you."),
                                  systemFont(13), secondaryColor(this), idle));
    m_error = textLabel(QString(), systemFont(12), tintColor(Tint::orange), idle);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idleText->addWidget(m_error);
    idle->row()->addLayout(idleText, 1);
    m_find = new TessButton(QStringLiteral("Find Ideas"), idle);
    m_find->setProminent(true);
    m_find->setAccessibleName(QStringLiteral("Find Ideas"));
    idle->row()->addWidget(m_find, 0, Qt::AlignVCenter);
    column->addWidget(idle);

    m_progressRow = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(makeProgressLine(m_progressText, m_progressRow), 1, Qt::AlignVCenter);
    m_progressStop = new TessButton(QStringLiteral("Stop"), m_progressRow);
    m_progressStop->setControlSize(TessButton::ControlSize::small);
    m_progressStop->setAccessibleName(QStringLiteral("Stop"));
    progress->addWidget(m_progressStop, 0, Qt::AlignVCenter);
    column->addWidget(m_progressRow);

    m_tileList = new QWidget(this);
    m_tileLayout = new QVBoxLayout(m_tileList);
    m_tileLayout->setContentsMargins(0, 0, 0, 0);
    m_tileLayout->setSpacing(10);
    column->addWidget(m_tileList);

    QObject::connect(m_chooseAgent, &QAbstractButton::clicked, this, [this] { m_app.setPage(AppModel::Page::agent); });
    QObject::connect(m_find, &QAbstractButton::clicked, this, &SuggestedRow::findIdeas);
    for (TessButton* stop : {m_workingStop, m_progressStop})
        QObject::connect(stop, &QAbstractButton::clicked, this, [this] { m_model.stop(); });
    QObject::connect(&m_model, &SuggestionsModel::runsChanged, this, &SuggestedRow::follow);
    QObject::connect(&m_model, &SuggestionsModel::conversationChanged, this, &SuggestedRow::follow);
    QObject::connect(&m_model, &SuggestionsModel::runsRead, this, [this] {
        if (std::exchange(m_seenOnRead, false) && isVisible())
            markSeen();
    });
    QObject::connect(&m_model, &SuggestionsModel::newIdeasChanged, this, [this] {
        if (isVisible() && QGuiApplication::applicationState() == Qt::ApplicationActive)
            markSeen();
    });
    for (auto signal : {&AgentSettings::detectingChanged, &AgentSettings::detectedChanged, &AgentSettings::selectedIDChanged,
                        &AgentSettings::ideasScheduleChanged, &AgentSettings::pretendsNoneInstalledChanged})
        QObject::connect(&m_agents, signal, this, &SuggestedRow::follow);
    follow();
}

SuggestedRow::~SuggestedRow()
{
    delete m_confirmation.data();
}

void SuggestedRow::follow()
{
    const auto open = m_model.openIdeas();
    const auto& conversation = m_model.conversation();
    const bool hasAgent = m_agents.selected().has_value();
    // Until the runs are first read it shows nothing rather than "no ideas".
    m_state = hasAgent && !m_model.isLoaded()
                  ? State::waiting
                  : state(hasAgent, m_agents.detecting(), !open.empty(), conversation.isWorking());
    m_connectCard->setVisible(m_state == State::connect);
    m_workingCard->setVisible(m_state == State::working);
    m_idleCard->setVisible(m_state == State::idle);
    m_progressRow->setVisible(m_state == State::progress);
    const bool listed = m_state == State::progress || m_state == State::tiles;
    m_tileList->setVisible(listed);

    const QString line = progressText(conversation);
    setLine(m_workingText, line);
    setLine(m_progressText, line);
    const auto failure = error(conversation);
    m_error->setText(failure.value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    m_error->setVisible(failure.has_value());
    showTiles();
}

void SuggestedRow::showTiles()
{
    const bool listed = m_state == State::progress || m_state == State::tiles;
    const auto open = listed ? m_model.openIdeas() : std::vector<SuggestionsModel::OpenIdea>{};
    std::map<std::string, IdeaTile*> kept;
    for (const auto& [key, tile] : m_tiles)
        kept.emplace(key, tile);
    std::vector<std::pair<std::string, IdeaTile*>> tiles;
    for (const auto& entry : open) {
        // An idea id is unique only within its run.
        const std::string key = entry.run + "/" + entry.idea.id;
        if (std::any_of(tiles.begin(), tiles.end(), [&](const auto& shown) { return shown.first == key; }))
            continue;
        IdeaTile* tile = nullptr;
        if (const auto found = kept.find(key); found != kept.end()) {
            tile = found->second;
            kept.erase(found);
            tile->setIdea(entry.idea);
        } else {
            tile = new IdeaTile(m_app, m_widgets, m_model, entry.idea, entry.run, m_parts, m_tileList);
        }
        tiles.emplace_back(key, tile);
    }
    for (const auto& [key, tile] : kept) {
        m_tileLayout->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        IdeaTile* tile = tiles[i].second;
        if (m_tileLayout->indexOf(tile) != int(i)) {
            m_tileLayout->removeWidget(tile);
            m_tileLayout->insertWidget(int(i), tile);
        }
        tile->show();
    }
    m_tiles = std::move(tiles);
}

void SuggestedRow::findIdeas()
{
    const std::int64_t now = m_now();
    const auto lastLook = m_model.lastLook();
    const auto schedule = m_agents.ideasSchedule();
    if (!soonAfterLastLook(lastLook, schedule, now)) {
        m_model.find(m_agents);
        return;
    }
    if (m_confirmation)
        return;
    m_confirmation = new QMessageBox(this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->setIcon(QMessageBox::NoIcon);
    m_confirmation->setWindowTitle(QStringLiteral("Find Ideas"));
    m_confirmation->setTextFormat(Qt::PlainText);
    m_confirmation->setText(QString::fromUtf8(confirmationTitle));
    if (const auto message = confirmationMessage(lastLook, schedule, now))
        m_confirmation->setInformativeText(*message);
    QPushButton* anyway = m_confirmation->addButton(QStringLiteral("Find Anyway"), QMessageBox::AcceptRole);
    m_confirmation->addButton(QMessageBox::Cancel);
    m_confirmation->setDefaultButton(anyway);
    QObject::connect(anyway, &QAbstractButton::clicked, this, [this] { m_model.find(m_agents); });
    m_confirmation->open();
}

TessButton* SuggestedRow::stopButton() const
{
    return m_state == State::progress ? m_progressStop : m_workingStop;
}

QString SuggestedRow::progressLine() const
{
    return m_state == State::progress ? m_progressText->accessibleName() : m_workingText->accessibleName();
}

std::vector<IdeaTile*> SuggestedRow::tiles() const
{
    std::vector<IdeaTile*> result;
    for (const auto& [key, tile] : m_tiles)
        result.push_back(tile);
    return result;
}

void SuggestedRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ideas stored while the section was away are listed as it comes into view.
    m_seenOnRead = true;
    m_model.reloadRuns();
    markSeen();
}

void SuggestedRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_seenOnRead = false;
}

void SuggestedRow::markSeen()
{
    m_model.markIdeasSeen();
}

} // namespace tessellon::app

#include "moc_SuggestedRow.cpp"

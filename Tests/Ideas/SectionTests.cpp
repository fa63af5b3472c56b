// SPDX-License-Identifier: MIT
#include "Agents/PeerSupport.h"
#include "Authoring/Pictures.h"
#include "ViewsFixture.h"

#include "Support/TimeZoneScope.h"
#include "Tessellon/App/Ideas/IdeaTile.h"
#include "Tessellon/App/Ideas/NotForMe.h"
#include "Tessellon/App/Ideas/NotForMePopover.h"
#include "Tessellon/App/Ideas/StatusBadge.h"
#include "Tessellon/App/Ideas/SuggestedRow.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tessellon::app {
namespace {

using tessellon::testing::IdeaViewsFixture;
using Message = agents::Conversation::Message;
using State = SuggestedRow::State;
using Kind = spec::IdeasSchedule::Kind;

struct StateCase {
    const char* name;
    bool hasAgent;
    bool detecting;
    bool hasOpenIdeas;
    bool working;
    State state;
};

class SectionStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(SectionStates, FollowAgentIdeasAndRun)
{
    const auto& c = GetParam();
    EXPECT_EQ(SuggestedRow::state(c.hasAgent, c.detecting, c.hasOpenIdeas, c.working), c.state);
}

INSTANTIATE_TEST_SUITE_P(Ideas, SectionStates,
    ::testing::Values(StateCase{"StillLookingForAgents", false, true, true, true, State::waiting},
        StateCase{"NoAgent", false, false, true, false, State::connect},
        StateCase{"RunWithoutIdeas", true, true, false, true, State::working},
        StateCase{"NothingGoingOn", true, false, false, false, State::idle},
        StateCase{"RunWithIdeas", true, false, true, true, State::progress},
        StateCase{"IdeasWaiting", true, false, true, false, State::tiles}),
    [](const auto& test) { return std::string(test.param.name); });

Message message(Message::Role role, Message::Status status, std::optional<std::string> tool = std::nullopt,
    std::optional<std::string> error = std::nullopt)
{
    Message m;
    m.role = role;
    m.status = status;
    m.tool = std::move(tool);
    m.error = std::move(error);
    return m;
}

struct LineCase {
    const char* name;
    std::vector<Message> messages;
    QString progress;
    std::optional<QString> error;
};

class SectionLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SectionLines, NameTheToolAndTheFailure)
{
    agents::Conversation conversation;
    conversation.messages = GetParam().messages;
    EXPECT_EQ(SuggestedRow::progressText(conversation), GetParam().progress);
    EXPECT_EQ(SuggestedRow::error(conversation), GetParam().error);
}

const QString looking = QStringLiteral("Looking through your activity\u2026");
const Message asked = message(Message::Role::User, Message::Status::Done);

INSTANTIATE_TEST_SUITE_P(Ideas, SectionLines,
    ::testing::Values(LineCase{"Empty", {}, looking, std::nullopt},
        LineCase{"BeforeTheFirstTool", {asked, message(Message::Role::Agent, Message::Status::Working)}, looking, std::nullopt},
        LineCase{"OwnToolWithoutItsPrefix",
            {asked, message(Message::Role::Agent, Message::Status::Working, "mcp__tessellon__search_activity")},
            QStringLiteral("Using search_activity"), std::nullopt},
        LineCase{"OtherToolWhole", {asked, message(Message::Role::Agent, Message::Status::Working, "Read file")},
            QStringLiteral("Using Read file"), std::nullopt},
        LineCase{"Failed",
            {asked, message(Message::Role::Agent, Message::Status::Failed, std::nullopt, "the agent stopped")}, looking,
            QStringLiteral("the agent stopped")},
        LineCase{"StoppedIsNoFailure",
            {asked, message(Message::Role::Agent, Message::Status::Failed, std::nullopt, "Stopped.")}, looking,
            std::nullopt},
        LineCase{"StillWorking",
            {asked, message(Message::Role::Agent, Message::Status::Working, std::nullopt, "early")}, looking,
            std::nullopt},
        LineCase{"UserLast", {message(Message::Role::User, Message::Status::Done, std::nullopt, "odd")}, looking,
            std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Monday 2026-03-02 10:00 in Berlin.
constexpr std::int64_t mondayTen = 1772442000000;
constexpr std::int64_t hourMs = 3600000;

struct LookCase {
    const char* name;
    Kind schedule;
    std::optional<std::int64_t> lastLook;
    std::int64_t now;
    bool soon;
    std::optional<QString> message;
};

class SectionLooks : public ::testing::TestWithParam<LookCase> {
protected:
    SectionLooks()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~SectionLooks() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
    }
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    icu::Locale m_locale = icu::Locale::getDefault();
};

TEST_P(SectionLooks, AskFirstWithinADayOfTheLastLook)
{
    const auto& c = GetParam();
    EXPECT_EQ(SuggestedRow::soonAfterLastLook(c.lastLook, c.schedule, c.now), c.soon);
    EXPECT_EQ(SuggestedRow::confirmationMessage(c.lastLook, c.schedule, c.now), c.message);
}

QString said(const char* when, const char* next)
{
    return QStringLiteral("Your agent last looked ") + QString::fromUtf8(when) + QStringLiteral(". It looks again by itself from ")
           + QString::fromUtf8(next) + QStringLiteral(", once you've used your computer for a while.");
}

INSTANTIATE_TEST_SUITE_P(Ideas, SectionLooks,
    ::testing::Values(LookCase{"NeverLooked", Kind::daily, std::nullopt, mondayTen, false, std::nullopt},
        LookCase{"DailyAfter23Hours", Kind::daily, mondayTen, mondayTen + 23 * hourMs, true,
            said("23 hours ago", "Tuesday 6:00\u202fAM")},
        LookCase{"DailyAfter25Hours", Kind::daily, mondayTen, mondayTen + 25 * hourMs, false,
            said("yesterday", "Tuesday 6:00\u202fAM")},
        LookCase{"EveryFewDays", Kind::everyFewDays, mondayTen, mondayTen + 2 * hourMs, true,
            said("2 hours ago", "Thursday 6:00\u202fAM")},
        LookCase{"Weekly", Kind::weekly, mondayTen, mondayTen + 2 * hourMs, true, said("2 hours ago", "Monday 6:00\u202fAM")},
        LookCase{"OnlyWhenAsked", Kind::never, mondayTen, mondayTen + hourMs, false, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

class Section : public IdeaViewsFixture {
protected:
    ~Section() override { row.reset(); }

    SuggestedRow& makeRow()
    {
        if (!model)
            makeModel();
        row = std::make_unique<SuggestedRow>(app(), *controller, *model, settings(), parts(), [this] { return clock; });
        row->resize(900, 600);
        // Coming into view it reads the runs again; the answer comes from the model's worker.
        EXPECT_TRUE(readAfter([&] { row->show(); }));
        settle();
        return *row;
    }

    std::unique_ptr<SuggestedRow> row;
};

TEST_F(Section, ShowsNothingUntilTheRunsAreFirstRead)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string run = startRun(noon - hour);
    addIdea(run, "Standup notes", noon - 1000);
    SuggestionsModel::Host host;
    host.now = [this] { return clock; };
    host.database = core::DataPaths::database();
    host.readRuns = held.reader();
    held.hold();
    model = std::make_unique<SuggestionsModel>(store, settings(), defaults, host);
    row = std::make_unique<SuggestedRow>(app(), *controller, *model, settings(), parts(), [this] { return clock; });
    row->resize(900, 600);
    row->show();
    settle(50);
    EXPECT_EQ(row->shown(), State::waiting);
    EXPECT_FALSE(row->idleCard()->isVisible()) << "no \"no ideas\" before the store has answered";
    EXPECT_TRUE(row->tiles().empty());

    held.release();
    ASSERT_TRUE(tessellon::testing::eventually([&] {
        settle();
        return row->shown() == State::tiles;
    }));
    EXPECT_EQ(row->tiles().size(), 1u);
    EXPECT_FALSE(row->idleCard()->isVisible());
}

TEST_F(Section, WithoutAnAgentAsksForOneAndOpensTheAgentPage)
{
    makeRow();
    EXPECT_EQ(row->shown(), State::connect);
    EXPECT_TRUE(row->connectCard()->isVisible());
    EXPECT_FALSE(row->idleCard()->isVisible());
    row->chooseAgentButton()->click();
    EXPECT_EQ(app().page(), AppModel::Page::agent);
}

TEST_F(Section, AFailedRunShowsWhyInTheIdleCardUntilTheNextRun)
{
    // An agent without the application's executable: the run stops before it starts.
    useAgent("claude", std::nullopt, std::nullopt);
    makeRow();
    EXPECT_EQ(row->shown(), State::idle);
    EXPECT_FALSE(row->errorLabel()->isVisible());
    row->findButton()->click();
    EXPECT_EQ(row->confirmation(), nullptr) << "no run yet: no question";
    ASSERT_TRUE(tessellon::testing::eventually([&] { return row->errorLabel()->isVisible(); }));
    EXPECT_EQ(row->errorLabel()->text(), QString::fromUtf8(SuggestionsModel::noTools));
    EXPECT_EQ(row->shown(), State::idle);
}

TEST_F(Section, FindIdeasAsksFirstWithinADayOfTheLastRun)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string run = startRun(noon - 23 * hour);
    makeRow();
    row->findButton()->click();
    QMessageBox* dialog = row->confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QString::fromUtf8(SuggestedRow::confirmationTitle));
    EXPECT_TRUE(model->conversation().messages.empty()) << "nothing starts while it asks";
    dialog->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_EQ(row->confirmation(), nullptr);
    EXPECT_TRUE(model->conversation().messages.empty()) << "cancelling starts nothing";

    row->findButton()->click();
    ASSERT_NE(row->confirmation(), nullptr) << "the next press asks again";
    QAbstractButton* anyway = nullptr;
    for (QAbstractButton* button : row->confirmation()->buttons())
        if (button->text() == QStringLiteral("Find Anyway"))
            anyway = button;
    ASSERT_NE(anyway, nullptr);
    anyway->click();
    settle();
    EXPECT_FALSE(model->conversation().messages.empty()) << "Find Anyway starts the run";
    EXPECT_TRUE(std::filesystem::exists(store.folder() / run));
}

TEST_F(Section, FindIdeasStartsAtOnceADayAfterTheLastRunOrWithoutASchedule)
{
    useAgent("claude", std::nullopt, std::nullopt);
    startRun(noon - 25 * hour);
    makeRow();
    row->findButton()->click();
    EXPECT_EQ(row->confirmation(), nullptr);
    EXPECT_FALSE(model->conversation().messages.empty());
    ASSERT_TRUE(tessellon::testing::eventually([&] { return !model->conversation().isWorking(); }));

    // That run was an hour ago now, but the user looks only when asked.
    clock = noon + hour;
    settings().setIdeasSchedule(Kind::never);
    row->findButton()->click();
    EXPECT_EQ(row->confirmation(), nullptr);
}

TEST_F(Section, TilesBelongToTheirRunAndIdeaTogether)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string older = startRun(noon - 2 * hour);
    const std::string newer = startRun(noon - hour);
    // One name in two runs gives one idea id twice.
    const spec::Idea first = addIdea(older, "Standup notes", noon - 90 * 60000);
    const spec::Idea second = addIdea(newer, "Standup notes", noon - 30 * 60000);
    ASSERT_EQ(first.id, second.id);
    makeRow();
    EXPECT_EQ(row->shown(), State::tiles);
    auto tiles = row->tiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->run(), newer);
    EXPECT_EQ(tiles[1]->run(), older);

    // A tile keeps its own state while its idea stays listed; the other run's goes.
    tiles[1]->reason().setValue(QStringLiteral("kept"));
    IdeaTile* kept = tiles[1];
    EXPECT_FALSE(dismissNow(second, newer, ""));
    settle();
    tiles = row->tiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0], kept);
    EXPECT_EQ(tiles[0]->run(), older);
    EXPECT_EQ(tiles[0]->reason().value(), QStringLiteral("kept"));
}

TEST_F(Section, ComingIntoViewReadsTheStoreAndMarksTheIdeasSeen)
{
    useAgent("claude", std::nullopt, std::nullopt);
    makeModel();
    const std::string run = startRun(noon - hour);
    addIdea(run, "Standup notes", noon - 1000);
    EXPECT_TRUE(model->openIdeas().empty()) << "written behind the model's back";
    makeRow();
    EXPECT_EQ(row->tiles().size(), 1u);
    EXPECT_EQ(model->newIdeas(), 0);
}

TEST_F(Section, TileOpensTheDraftPageAndOffersTheDraftOnceThereIsOne)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string run = startRun(noon - hour);
    spec::Idea idea = addIdea(run, "Standup notes", noon - 1000);
    makeRow();
    IdeaTile* tile = row->tiles().at(0);
    EXPECT_EQ(tile->primaryButton()->text(), QStringLiteral("Draft It"));
    EXPECT_EQ(tile->badge(), nullptr);
    tile->primaryButton()->click();
    ASSERT_TRUE(app().openDraft());
    EXPECT_EQ(app().openDraft()->run, QString::fromStdString(run));
    EXPECT_EQ(app().openDraft()->idea, QString::fromStdString(idea.id));
    EXPECT_EQ(app().page(), AppModel::Page::draft);

    idea.draft = "standup-notes";
    store.update(idea, run);
    reload();
    settle();
    ASSERT_EQ(row->tiles().at(0), tile);
    EXPECT_EQ(tile->primaryButton()->text(), QStringLiteral("Open Draft"));
    ASSERT_NE(tile->badge(), nullptr);
    EXPECT_EQ(tile->badge()->current().text, QStringLiteral("Draft"));
    app().setPage(AppModel::Page::widgets);
    tile->primaryButton()->click();
    EXPECT_EQ(app().page(), AppModel::Page::draft);
}

TEST_F(Section, NotForMeTurnsTheIdeaDownAndAFailureSaysSoAndStays)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string run = startRun(noon - hour);
    const spec::Idea kept = addIdea(run, "Clipboard history", noon - 2000);
    const spec::Idea dropped = addIdea(run, "Standup notes", noon - 1000);
    makeRow();
    ASSERT_EQ(row->tiles().size(), 2u);

    // Closing the popover keeps the idea and what was typed.
    IdeaTile* tile = row->tiles().at(0);
    ASSERT_EQ(tile->idea().id, dropped.id);
    tile->notForMeButton()->click();
    ASSERT_NE(tile->popover(), nullptr);
    tile->reason().setValue(QStringLiteral("half typed"));
    tile->popover()->hide();
    EXPECT_FALSE(tile->isDismissing());
    EXPECT_EQ(row->tiles().size(), 2u);
    tile->notForMeButton()->click();
    EXPECT_EQ(tile->popover()->form()->field()->toPlainText(), QStringLiteral("half typed"));

    // An empty reason turns it down without one, and the tile goes.
    tile->reason().setValue(QString());
    ASSERT_TRUE(readAfter([&] { tile->popover()->form()->button()->click(); }));
    settle();
    ASSERT_EQ(row->tiles().size(), 1u);
    const auto stored = model->idea(dropped.id, run);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, spec::Idea::Status::dismissed);
    EXPECT_FALSE(stored->reason);

    // A dismissal that cannot be saved keeps the tile and its popover, and says why.
    IdeaTile* other = row->tiles().at(0);
    ASSERT_EQ(other->idea().id, kept.id);
    other->notForMeButton()->click();
    {
        const tessellon::testing::WritesFail full;
        // The write fails on the model's worker: the limit holds until the answer is in.
        ASSERT_TRUE(readAfter([&] { other->popover()->form()->button()->click(); }));
    }
    settle();
    ASSERT_EQ(row->tiles().size(), 1u);
    ASSERT_NE(other->popover(), nullptr);
    EXPECT_TRUE(other->popover()->isVisible());
    EXPECT_TRUE(other->popover()->form()->problem().startsWith(QStringLiteral("Couldn't dismiss it: ")))
        << other->popover()->form()->problem().toStdString();
}

TEST_F(Section, TilePreviewsTheSketchInThePillWithLocalPicturesOnly)
{
    useAgent("claude", std::nullopt, std::nullopt);
    const std::string run = startRun(noon - hour);
    spec::Idea sketched = addIdea(run, "Build status", noon - 1000);
    sketched.compact = core::JSONValue::parse(
        R"({"leading": {"image": "https://example.com/track.png"}, "trailing": {"text": "{{count}} open"}})");
    store.update(sketched, run);
    addIdea(run, "No sketch", noon - 2000);
    makeRow();
    const auto tiles = row->tiles();
    ASSERT_EQ(tiles.size(), 2u);

    IdeaTile* tile = tiles[0];
    EXPECT_TRUE(tile->islandView()->isVisible());
    EXPECT_FALSE(tile->placeholder()->isVisible());
    const IslandContent* content = tile->preview().content();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(tile->preview().pillOnly);
    EXPECT_EQ(content->base, QString::fromStdString((store.folder() / run).string()));
    ASSERT_TRUE(content->rendered.leading);
    EXPECT_EQ(std::get<spec::Glyph::Image>(content->rendered.leading->payload).reference.str(), "")
        << "a web address is never loaded";
    EXPECT_EQ(std::get<spec::Glyph::Text>(content->rendered.trailing->payload).text.str(), " open");

    EXPECT_FALSE(tiles[1]->islandView()->isVisible());
    EXPECT_TRUE(tiles[1]->placeholder()->isVisible());
    EXPECT_EQ(tiles[1]->preview().content(), nullptr);
}

TEST_F(Section, ARunShowsItsIdeasAsTheyComeAndStopEndsIt)
{
    try {
        tessellon::testing::installedPeers();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "the protocol peers are not installed: " << error.what();
    }
    // The stand-in agent saves two ideas through the real tool server, then works on until stopped.
    const auto plan = home / "ideas-plan.json";
    std::ofstream(plan, std::ios::binary) << R"({"ideas": [
        {"name": "Standup notes", "saw": "You copy the ticket list", "evidence": ["2026-03-02 09:55"],
         "trigger": "Weekdays at 9:55", "does": "Shows the open tickets"},
        {"name": "Clipboard history", "saw": "You paste the same link", "evidence": ["2026-03-02 11:00"],
         "trigger": "When you copy", "does": "Keeps the last ten copies"}], "then": "wait"})";
    ::setenv("SCRIPTED_AGENT_IDEAS", plan.c_str(), 1);
    recordActivity(noon - 3 * hour, noon - hour);
    useAgent("gemini", "--ideas", std::string(TESSELLON_EXECUTABLE));
    // The model reads the store at most once a second of its clock, at an update of the turn:
    // here every reading of the clock is a second and a bit later.
    SuggestionsModel::Host host;
    host.now = [this] { return clock += 1001; };
    host.database = core::DataPaths::database();
    host.session = &session;
    host.inhibitor = &inhibitor;
    model = std::make_unique<SuggestionsModel>(store, settings(), defaults, host);
    makeRow();
    EXPECT_EQ(row->shown(), State::idle);
    row->findButton()->click();
    EXPECT_EQ(row->shown(), State::working);
    EXPECT_TRUE(row->workingCard()->isVisible());
    ASSERT_TRUE(tessellon::testing::eventually([&] {
        settle(20);
        // The store is read off the main thread: its answer may come after the agent's words.
        return model->conversation().messages.back().text.find("Suggested 2.") != std::string::npos
               && row->tiles().size() == 2;
    })) << row->errorLabel()->text().toStdString() << " with " << row->tiles().size() << " tiles";
    EXPECT_EQ(row->shown(), State::progress) << "the ideas show while the agent still works";
    EXPECT_TRUE(row->progressRow()->isVisible());
    EXPECT_TRUE(model->isKeepingAwake());
    ASSERT_TRUE(readAfter([&] { row->stopButton()->click(); }));
    settle();
    EXPECT_EQ(row->shown(), State::tiles);
    EXPECT_FALSE(row->progressRow()->isVisible());
    EXPECT_FALSE(row->errorLabel()->isVisible()) << "a stop is no failure";
    EXPECT_FALSE(model->isKeepingAwake());
    EXPECT_EQ(row->tiles().size(), 2u);
    ::unsetenv("SCRIPTED_AGENT_IDEAS");
}

TEST_F(Section, TheWidgetsPageShowsItOnlyWhileNothingIsTyped)
{
    makeModel();
    ImportFlow imports(home / "imports");
    WidgetsPage page(app(), *controller, imports, parts());
    auto* section = new SuggestedRow(app(), *controller, *model, settings(), parts(), [this] { return clock; });
    page.setIdeasRow(section);
    page.resize(900, 700);
    page.show();
    settle();
    EXPECT_TRUE(section->isVisible());
    page.searchField()->setText(QStringLiteral(" "));
    settle();
    EXPECT_FALSE(section->isVisible()) << "even spaces count as a search";
    page.searchField()->clear();
    settle();
    EXPECT_TRUE(section->isVisible());
}

TEST_F(Section, Pictures)
{
    for (const bool dark : {false, true}) {
        if (dark)
            useDark();
        const std::string look = dark ? "dark" : "light";
        row.reset();
        model.reset();
        agents.reset();
        clean();
        makeModel();
        makeRow();
        row->resize(900, row->sizeHint().height());
        tessellon::testing::savePicture(*row, "section-" + look + "-connect");
        row.reset();
        model.reset();
        useAgent(dark ? "codex" : "claude", std::nullopt, std::nullopt);
        makeModel();
        makeRow();
        row->findButton()->click();
        ASSERT_TRUE(tessellon::testing::eventually([&] { return row->errorLabel()->isVisible(); }));
        row->resize(900, row->sizeHint().height());
        tessellon::testing::savePicture(*row, "section-" + look + "-idle-error");
        const std::string run = startRun(noon - hour);
        spec::Idea idea = addIdea(run, "Standup ticket list", noon - 1000);
        idea.does = "Shows the open tickets of the sprint board as a short list before the daily standup starts.";
        idea.saw = "Every weekday around 9:55 you copied the ticket list from the board into the team chat, "
                   "then opened each ticket to read its status.";
        idea.compact = core::JSONValue::parse(R"({"leading": {"symbol": "list.bullet"}, "trailing": {"text": "3 open"}})");
        store.update(idea, run);
        spec::Idea second = addIdea(run, "Clipboard history", noon - 2000);
        second.draft = "clipboard-history";
        store.update(second, run);
        reload();
        settle();
        for (IdeaTile* tile : row->tiles())
            tile->islandView()->settle();
        row->resize(900, row->sizeHint().height());
        settle();
        const QImage image = tessellon::testing::savePicture(*row, "section-" + look + "-tiles");
        EXPECT_GT(tessellon::testing::ink(image, QRect(0, 40, 260, 100)), 0.05);
    }
}

} // namespace
} // namespace tessellon::app

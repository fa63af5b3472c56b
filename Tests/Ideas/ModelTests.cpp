// SPDX-License-Identifier: MIT
#include "IdeasFixture.h"
#include "Support/TimeZoneScope.h"

#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <limits>
#include <string>
#include <vector>

namespace tessellon::app {
namespace {

using testing::IdeasFixture;
using Status = spec::Idea::Status;

spec::Idea sampleIdea()
{
    spec::Idea idea("Standup notes", "You copy the ticket list into the chat", {}, "Weekdays at 9:55",
        "Shows the open tickets", "Two minutes a day");
    idea.id = "standup-notes";
    return idea;
}

struct BuildRequestCase {
    const char* name;
    std::vector<std::string> evidence;
    std::optional<core::JSONValue> compact;
    std::vector<std::string> extraLines;
};

class BuildRequest : public ::testing::TestWithParam<BuildRequestCase> {};

TEST_P(BuildRequest, NamesTheIdeaLineByLine)
{
    spec::Idea idea = sampleIdea();
    idea.evidence = GetParam().evidence;
    idea.compact = GetParam().compact;
    std::string expected = "Build this widget, suggested from what I do on my computer:\n"
                           "Name: Standup notes\n"
                           "What I keep doing: You copy the ticket list into the chat\n"
                           "When it shows up: Weekdays at 9:55\n"
                           "What it does: Shows the open tickets";
    for (const std::string& line : GetParam().extraLines)
        expected += "\n" + line;
    EXPECT_EQ(SuggestionsModel::buildRequest(idea), expected);
}

INSTANTIATE_TEST_SUITE_P(Ideas, BuildRequest,
    ::testing::Values(BuildRequestCase{"FiveLinesWithoutEvidenceOrSketch", {}, std::nullopt, {}},
        BuildRequestCase{"EvidenceJoined", {"2026-03-02 09:55", "2026-03-03 09:54"}, std::nullopt,
            {"When it happened: 2026-03-02 09:55, 2026-03-03 09:54"}},
        BuildRequestCase{"SketchAsCompactJSON", {"2026-03-02 09:55"},
            core::JSONValue::object({{"leading", core::JSONValue::object({{"symbol", "list.bullet"}})},
                {"trailing", core::JSONValue::object({{"text", "3 open"}})}}),
            {"When it happened: 2026-03-02 09:55",
                R"(How it looks closed (its compact, as sketched): {"leading":{"symbol":"list.bullet"},"trailing":{"text":"3 open"}})"}},
        // A sketch with no JSON form (a number that isn't finite) leaves its line out.
        BuildRequestCase{"UnwritableSketchLeftOut", {}, core::JSONValue(std::numeric_limits<double>::infinity()), {}}),
    [](const auto& test) { return std::string(test.param.name); });

struct DateLineCase {
    const char* name;
    const char* zone;
    std::int64_t now;
    const char* date;
};

class RunMessage : public ::testing::TestWithParam<DateLineCase> {};

TEST_P(RunMessage, EndsWithTheUsersLocalDate)
{
    testing::TimeZoneScope zone(GetParam().zone);
    EXPECT_EQ(SuggestionsModel::runMessage(GetParam().now),
        SuggestionsModel::prompt() + "\n\nToday is " + GetParam().date + ".");
}

// 2026-03-03 07:30 UTC is still the evening of March 2 west of UTC; 2026-03-02 23:30 UTC is
// already March 3 east of it.
INSTANTIATE_TEST_SUITE_P(Ideas, RunMessage,
    ::testing::Values(DateLineCase{"WestOfUTCBeforeMidnight", "America/Los_Angeles", 1772523000000, "2026-03-02"},
        DateLineCase{"EastOfUTCAfterMidnight", "Europe/Berlin", 1772494200000, "2026-03-03"},
        DateLineCase{"UTC", "UTC", 1772494200000, "2026-03-02"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(IdeasFixture, OpenIdeasNewestAddedFirstWhateverTheirRun)
{
    const std::string older = startRun(noon - 5 * hour);
    const std::string newer = startRun(noon - 2 * hour);
    const spec::Idea at1005 = addIdea(older, "Ten five", noon - 115 * 60000);
    const spec::Idea at1000 = addIdea(newer, "Ten", noon - 2 * hour);
    addIdea(newer, "Dismissed later", noon - hour, Status::dismissed);
    addIdea(older, "Accepted later", noon - hour, Status::accepted);
    SuggestionsModel& ideas = makeModel();

    const std::vector<SuggestionsModel::OpenIdea> expected{{older, at1005}, {newer, at1000}};
    EXPECT_EQ(ideas.openIdeas(), expected);
    EXPECT_EQ(ideas.lastLook(), noon - 2 * hour) << "the latest start of any run";
    EXPECT_EQ(ideas.idea(at1000.id, newer), at1000);
    EXPECT_EQ(ideas.idea(at1000.id, older), std::nullopt) << "an idea is found only in its own run";
}

TEST_F(IdeasFixture, TheNoticeCountsOpenIdeasWithoutADraft)
{
    const std::string run = startRun(noon - 2 * hour);
    addIdea(run, "One", noon - 2 * hour);
    addIdea(run, "Two", noon - hour);
    spec::Idea drafted = addIdea(run, "Drafted", noon - hour);
    drafted.draft = "drafted";
    store.update(drafted, run);
    addIdea(run, "Dismissed", noon - hour, Status::dismissed);
    SuggestionsModel& ideas = makeModel();

    EXPECT_EQ(ideas.openIdeas().size(), 3u);
    EXPECT_EQ(ideas.undraftedIdeas(), 2);
}

TEST_F(IdeasFixture, NewIdeasCountOpenIdeasAddedAfterTheyWereSeen)
{
    const std::string run = startRun(noon - 5 * hour);
    addIdea(run, "Before", noon - 4 * hour);
    addIdea(run, "After", noon - 2 * hour);
    addIdea(run, "After but dismissed", noon - hour, Status::dismissed);
    defaults.setNumber(QString::fromLatin1(SuggestionsModel::seenKey), double(noon - 3 * hour) / 1000);
    SuggestionsModel& ideas = makeModel();
    EXPECT_EQ(ideas.newIdeas(), 1);

    QSignalSpy seen(&ideas, &SuggestionsModel::ideasSeenAtChanged);
    QSignalSpy counted(&ideas, &SuggestionsModel::newIdeasChanged);
    ideas.markIdeasSeen();
    EXPECT_EQ(ideas.newIdeas(), 0);
    EXPECT_EQ(ideas.ideasSeenAt(), noon);
    EXPECT_EQ(defaults.number(QString::fromLatin1(SuggestionsModel::seenKey)), double(noon) / 1000);
    EXPECT_EQ(seen.count(), 1);
    EXPECT_EQ(counted.count(), 1);

    clock += hour;
    ideas.markIdeasSeen();
    EXPECT_EQ(ideas.ideasSeenAt(), noon) << "nothing new: the date stays";
    EXPECT_EQ(defaults.number(QString::fromLatin1(SuggestionsModel::seenKey)), double(noon) / 1000);
    EXPECT_EQ(seen.count(), 1);
}

TEST_F(IdeasFixture, DismissStoresTheTrimmedReasonOrNone)
{
    const std::string run = startRun(noon - hour);
    const spec::Idea spaced = addIdea(run, "Spaced", noon);
    const spec::Idea blank = addIdea(run, "Blank", noon);
    SuggestionsModel& ideas = makeModel();

    EXPECT_EQ(dismissNow(spaced, run, "  too noisy\n"), std::nullopt);
    EXPECT_EQ(dismissNow(blank, run, " \n\t "), std::nullopt);
    EXPECT_EQ(ideas.idea(spaced.id, run)->reason, "too noisy");
    EXPECT_EQ(ideas.idea(blank.id, run)->reason, std::nullopt);
    EXPECT_EQ(ideas.idea(blank.id, run)->status, Status::dismissed);
    EXPECT_TRUE(ideas.openIdeas().empty());
}

TEST_F(IdeasFixture, DismissThatCannotBeSavedSaysWhy)
{
    const std::string run = startRun(noon - hour);
    const spec::Idea idea = addIdea(run, "Stuck", noon);
    makeModel();
    blockIdeaFile(idea, run);

    const std::optional<std::string> failure = dismissNow(idea, run, "no");
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
}

TEST_F(IdeasFixture, TheStoreIsReadOffTheMainThreadAndALaterReadKeepsADismissal)
{
    const std::string run = startRun(noon - hour);
    const spec::Idea idea = addIdea(run, "Standup notes", noon);
    readRuns = held.reader();
    SuggestionsModel& ideas = makeModel();
    ASSERT_EQ(ideas.openIdeas().size(), 1u);
    // Whether the idea was open each time a read applied.
    std::vector<bool> open;
    QObject watcher;
    QObject::connect(&ideas, &SuggestionsModel::runsRead, &watcher, [&] { open.push_back(!ideas.openIdeas().empty()); });
    // Only a main thread that keeps turning lets the held reads go.
    int rounds = 0;
    QTimer loop;
    loop.setInterval(5);
    QObject::connect(&loop, &QTimer::timeout, &watcher, [&] {
        if (++rounds == 3)
            held.release();
    });
    loop.start();

    held.hold();
    ideas.reloadRuns(); // reads the idea still open, after the main thread has gone on
    auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
    ideas.dismiss(idea, run, "", nullptr, [answer](std::optional<std::string> failure) { *answer = failure; });
    ideas.reloadRuns();
    ASSERT_TRUE(testing::eventually([&] { return answer->has_value(); }));
    reload();

    EXPECT_FALSE(held.timedOut()) << "the main thread waited for the store";
    EXPECT_EQ(**answer, std::nullopt);
    EXPECT_TRUE(ideas.openIdeas().empty());
    const auto gone = std::find(open.begin(), open.end(), false);
    EXPECT_NE(gone, open.end());
    EXPECT_EQ(std::find(gone, open.end(), true), open.end()) << "the dismissed idea came back";
}

struct DraftNameCase {
    const char* name;
    std::optional<std::string> draft;
    bool found;
};

class DraftFolder : public IdeasFixture, public ::testing::WithParamInterface<DraftNameCase> {};

TEST_P(DraftFolder, OnlyPlainNamesInsideTheDraftsFolder)
{
    const std::string run = startRun(noon - hour);
    std::filesystem::create_directories(store.drafts(run) / "weather");
    std::filesystem::create_directory_symlink(store.folder(), store.drafts(run) / "escape");
    spec::Idea idea = addIdea(run, "Weather", noon);
    idea.draft = GetParam().draft;
    const SuggestionsModel& ideas = makeModel();

    const auto folder = ideas.draftFolder(idea, run);
    if (GetParam().found)
        EXPECT_EQ(folder, std::filesystem::canonical(store.drafts(run)) / *GetParam().draft);
    else
        EXPECT_EQ(folder, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Ideas, DraftFolder,
    ::testing::Values(DraftNameCase{"Plain", "weather", true}, DraftNameCase{"PlainNotMadeYet", "Weather_2-b", true},
        DraftNameCase{"NoDraft", std::nullopt, false}, DraftNameCase{"Empty", "", false},
        DraftNameCase{"ParentThenName", "../x", false}, DraftNameCase{"Parent", "..", false},
        DraftNameCase{"Self", ".", false}, DraftNameCase{"Nested", "weather/scripts", false},
        DraftNameCase{"Absolute", "/etc", false}, DraftNameCase{"Space", "my draft", false},
        DraftNameCase{"LinkOutside", "escape", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(IdeasFixture, DraftFolderOfARunThatIsNoRunIsNone)
{
    spec::Idea idea;
    idea.id = "weather";
    idea.draft = "weather";
    EXPECT_EQ(makeModel().draftFolder(idea, "../.."), std::nullopt);
}

} // namespace
} // namespace tessellon::app

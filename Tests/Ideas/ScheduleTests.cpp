// SPDX-License-Identifier: MIT
#include "IdeasFixture.h"

#include "IslandSpec/IdeasSchedule.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace tessellon::app {
namespace {

using testing::IdeasFixture;
using Kind = spec::IdeasSchedule::Kind;
using Reason = platform::Session::Reason;

constexpr auto period = std::chrono::milliseconds(20);

using testing::runFor;

// The look timer with an agent chosen (a program that only exits: no run gets as far as
// starting it) and the activity recorded up to now. A run that starts is stored before it
// fails for want of the tool server, so the store counts the looks.
class Schedule : public IdeasFixture {
protected:
    void SetUp() override { useAgent("gemini", std::nullopt, std::nullopt); }

    std::size_t runs() const { return store.runs().size(); }

    // Waits for one more run; and then for a while, in which no further run may start.
    ::testing::AssertionResult looksOnce(std::size_t before)
    {
        if (!testing::eventually([&] { return runs() > before; }, std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "no run started";
        runFor(10 * period);
        if (runs() != before + 1)
            return ::testing::AssertionFailure() << runs() - before << " runs started";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult neverLooks(std::size_t before)
    {
        runFor(15 * period);
        if (runs() != before)
            return ::testing::AssertionFailure() << "a run started";
        return ::testing::AssertionSuccess();
    }
};

struct DueCase {
    const char* name;
    Kind schedule;
    std::optional<int> lastLookHoursAgo;
    double activeHours; // recorded up to now, since the last look
    int openIdeas;
    bool looks;
};

class DueRules : public Schedule, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueRules, LookOnlyWhenDue)
{
    const DueCase& due = GetParam();
    settings().setIdeasSchedule(due.schedule);
    if (due.lastLookHoursAgo) {
        const std::string run = startRun(noon - *due.lastLookHoursAgo * hour);
        for (int i = 0; i < due.openIdeas; ++i)
            addIdea(run, "Idea " + std::to_string(i), noon - hour);
    }
    if (due.activeHours > 0)
        recordActivity(noon - std::int64_t(due.activeHours * double(hour)), noon);
    const std::size_t before = runs();
    makeModel(period).lookByItself(settings());

    if (due.looks) {
        EXPECT_TRUE(looksOnce(before));
        EXPECT_EQ(model->lastLook(), noon) << "the new run is the last look";
    } else {
        EXPECT_TRUE(neverLooks(before));
    }
}

INSTANTIATE_TEST_SUITE_P(Ideas, DueRules,
    ::testing::Values(DueCase{"FirstLookAfterTwoHoursOfUse", Kind::daily, std::nullopt, 2, 0, true},
        DueCase{"FirstLookWaitsForTwoHoursOfUse", Kind::daily, std::nullopt, 1.9, 0, false},
        DueCase{"NoActivityRecorded", Kind::daily, std::nullopt, 0, 0, false},
        DueCase{"DailyNineteenHoursAfter", Kind::daily, 19, 3, 0, false},
        DueCase{"DailyTwentyHoursAfter", Kind::daily, 20, 3, 0, true},
        DueCase{"DailyTwentyHoursAfterButLittleUse", Kind::daily, 20, 1.5, 0, false},
        DueCase{"EveryFewDaysSixtySevenHoursAfter", Kind::everyFewDays, 67, 3, 0, false},
        DueCase{"EveryFewDaysSixtyEightHoursAfter", Kind::everyFewDays, 68, 3, 0, true},
        DueCase{"WeeklyHundredSixtyThreeHoursAfter", Kind::weekly, 163, 3, 0, false},
        DueCase{"WeeklyHundredSixtyFourHoursAfter", Kind::weekly, 164, 3, 0, true},
        DueCase{"FiveOpenIdeas", Kind::daily, 30, 3, 5, true},
        DueCase{"SixOpenIdeas", Kind::daily, 30, 3, 6, false},
        DueCase{"Never", Kind::never, std::nullopt, 3, 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Schedule, NothingIsCheckedBeforeTheFirstPeriod)
{
    recordActivity(noon - 3 * hour, noon);
    makeModel(std::chrono::milliseconds(300000)).lookByItself(settings());
    EXPECT_TRUE(model->isLookTimerActive());
    EXPECT_TRUE(neverLooks(0));
}

TEST_F(Schedule, TheTimerRestsWhileNoLookCanBeDue)
{
    recordActivity(noon - 3 * hour, noon);
    makeModel(period).lookByItself(settings());
    EXPECT_TRUE(model->isLookTimerActive());

    settings().setIdeasSchedule(Kind::never);
    EXPECT_FALSE(model->isLookTimerActive()) << "schedule never";
    settings().setIdeasSchedule(Kind::daily);
    EXPECT_TRUE(model->isLookTimerActive());

    settings().setSelectedID(std::string("none"));
    EXPECT_FALSE(model->isLookTimerActive()) << "no agent";
    EXPECT_TRUE(neverLooks(0));
    settings().setSelectedID(std::string("gemini"));
    EXPECT_TRUE(model->isLookTimerActive());
}

TEST_F(Schedule, SleepStopsTheLooksAndWakingStartsNoneByItself)
{
    recordActivity(noon - 3 * hour, noon);
    makeModel(period).lookByItself(settings());
    session.set(Reason::Asleep, true);
    EXPECT_TRUE(model->isAsleep());
    EXPECT_FALSE(model->isLookTimerActive());
    EXPECT_TRUE(neverLooks(0));

    session.set(Reason::Asleep, false);
    EXPECT_EQ(runs(), 0u) << "waking itself starts nothing";
    EXPECT_TRUE(model->isLookTimerActive());
    EXPECT_TRUE(looksOnce(0)) << "the next firing does";
}

TEST_F(Schedule, DismissingOneOfSixOpenIdeasLetsItLookAgain)
{
    const std::string run = startRun(noon - 30 * hour);
    for (int i = 0; i < 6; ++i)
        addIdea(run, "Idea " + std::to_string(i), noon - hour);
    recordActivity(noon - 3 * hour, noon);
    makeModel(period).lookByItself(settings());
    EXPECT_FALSE(model->isLookTimerActive());
    EXPECT_TRUE(neverLooks(1));

    ASSERT_EQ(dismissNow(model->openIdeas().front().idea, run, ""), std::nullopt);
    EXPECT_TRUE(looksOnce(1));
}

struct ActiveCase {
    const char* name;
    const char* database; // "": none; "empty": an empty file; "junk": not a database; "events": the stretch below
    std::optional<std::int64_t> since;
    double seconds;
};

class ActiveTime : public IdeasFixture, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveTime, AddsUpTheRecordedUseSinceTheLastLook)
{
    const std::string kind = GetParam().database;
    core::DataPaths::prepare();
    if (kind == "events")
        recordActivity(noon - 3 * hour, noon - hour);
    else if (kind == "empty")
        std::ofstream(core::DataPaths::database());
    else if (kind == "junk")
        std::ofstream(core::DataPaths::database()) << "this is not a database, not even close to one";
    EXPECT_DOUBLE_EQ(SuggestionsModel::activeTime(core::DataPaths::database(), GetParam().since, noon), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Ideas, ActiveTime,
    ::testing::Values(ActiveCase{"NoDatabase", "", std::nullopt, 0}, ActiveCase{"EmptyFile", "empty", std::nullopt, 0},
        ActiveCase{"NotADatabase", "junk", std::nullopt, 0},
        ActiveCase{"FromTheBeginning", "events", std::nullopt, 7200},
        ActiveCase{"SinceBeforeTheStretch", "events", IdeasFixture::noon - 4 * IdeasFixture::hour, 7200},
        // The stretch began before the last look: its start is not read, so it does not count.
        ActiveCase{"SinceInsideTheStretch", "events", IdeasFixture::noon - 2 * IdeasFixture::hour, 0}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tessellon::app

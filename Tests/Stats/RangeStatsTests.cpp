// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/RangeStats.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace tessellon::stats::testing {
namespace {

using core::DayTotal;
using core::RangeStats;

class RangeStatsTest : public ::testing::Test, protected WeekFixture {
protected:
    RangeStats load(std::int64_t from, std::int64_t to)
    {
        core::EventStore store(database);
        return core::loadRange(store, from, to, now, *defaultCalendar());
    }
};

TEST_F(RangeStatsTest, AWeekAroundMidnightAndTheClockChange)
{
    const RangeStats week = load(day(3, 27), day(4, 3));
    const std::vector<DayTotal> expected{{day(3, 27), 0}, {day(3, 28), 0}, {day(3, 29), 60 * minute}, {day(3, 30), 10 * minute},
        {day(3, 31), 140 * minute}, {day(4, 1), 0}, {day(4, 2), 120 * minute}};
    EXPECT_EQ(week.days, expected);
    // The range counts the 20 minutes after midnight that neither day does.
    EXPECT_EQ(week.stats.activeMs, 350 * minute);
    EXPECT_EQ(week.stats.timePerApp, (core::Stats::Counts{{"com.a", 170 * minute}, {"com.b", 160 * minute}, {"private", 20 * minute}}));
    EXPECT_EQ(week.stats.keystrokes, 1234);
    EXPECT_EQ(week.stats.shortcuts, (core::Stats::Counts{{"cmd+shift+k", 2}}));
    EXPECT_EQ(week.names, (core::EventStore::AppNames{{"com.a", "Alpha"}, {"com.b", "Beta <b>"}}));

    ASSERT_EQ(week.spans.size(), 8u);
    EXPECT_EQ(week.spans.front().start, localTime(2024, 3, 29, 9));
    EXPECT_FALSE(week.spans[4].appBundle) << "the private application's span has no bundle";
    // The span still open at the last event ends now.
    EXPECT_EQ(week.spans.back().start, localTime(2024, 4, 2, 11));
    EXPECT_EQ(week.spans.back().end, now);
}

TEST_F(RangeStatsTest, HoursOfTheShortDayFollowTheClock)
{
    const RangeStats sunday = load(day(3, 31), day(4, 1));
    ASSERT_EQ(sunday.days, (std::vector<DayTotal>{{day(3, 31), 140 * minute}}));
    const std::map<std::int64_t, std::int64_t> expected{
        {localTime(2024, 3, 31, 0), 40 * minute}, // from the first event, 00:20
        {localTime(2024, 3, 31, 1), 60 * minute},
        {localTime(2024, 3, 31, 3), 40 * minute}, // the hour after 01:59 is 03:00
    };
    std::map<std::int64_t, std::int64_t> active;
    for (const auto& [start, figures] : sunday.stats.hours)
        active[start] = figures.activeMs;
    EXPECT_EQ(active, expected);
    EXPECT_EQ(day(4, 1) - day(3, 31), 23 * hour);
}

TEST_F(RangeStatsTest, DaysAtTheEdges)
{
    struct Case {
        const char* name;
        std::int64_t from;
        std::int64_t to;
        std::vector<DayTotal> days;
        std::int64_t active;
    };
    const Case cases[] = {
        {"a day without events", day(4, 1), day(4, 2), {{day(4, 1), 0}}, 0},
        {"today counts up to now", day(4, 2), day(4, 3), {{day(4, 2), 120 * minute}}, 120 * minute},
        {"from equal to to reads nothing", day(4, 2), day(4, 2), {}, 0},
        {"a day in the future", day(4, 3), day(4, 4), {{day(4, 3), 0}}, 0},
    };
    for (const Case& c : cases) {
        const RangeStats figures = load(c.from, c.to);
        EXPECT_EQ(figures.days, c.days) << c.name;
        EXPECT_EQ(figures.stats.activeMs, c.active) << c.name;
        EXPECT_EQ(figures.names.size(), 2u) << c.name << ": names come every time";
    }
    EXPECT_TRUE(load(day(4, 2), day(4, 2)).spans.empty());
}

TEST_F(RangeStatsTest, AMonthHasThirtyDaysOldestFirst)
{
    const core::CalendarDays days;
    const std::int64_t last = day(4, 2);
    const RangeStats month = load(days.addDays(last, -29), days.addDays(last, 1));
    ASSERT_EQ(month.days.size(), 30u);
    EXPECT_EQ(month.days.front().day, day(3, 4));
    EXPECT_EQ(month.days.back().day, last);
    for (std::size_t i = 1; i < month.days.size(); ++i)
        EXPECT_EQ(month.days[i].day, days.addDays(month.days[i - 1].day, 1));
}

TEST_F(RangeStatsTest, ACancelledLoadStopsWithoutFigures)
{
    core::EventStore store(database);
    // Enough events for the load to look at its cancellation on the way.
    std::vector<core::Event> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(activityEvent(localTime(2024, 3, 28, 8) + i * 1000, Kind::inputClick, std::string("com.a"), "Notes"));
    store.append(many);
    std::atomic<int> asked = 0;
    EXPECT_THROW(core::loadRange(store, day(3, 27), day(4, 3), now, *defaultCalendar(), [&] { return ++asked > 1; }),
        core::LoadCancelled);
    EXPECT_GE(asked.load(), 2);
}

// Finished days are read once; today every time.
TEST_F(RangeStatsTest, HugeTextsOfADamagedDatabaseAreCutBeforeTheyReachAView)
{
    // Megabytes of text where a title, an address, an application, a name or a shortcut belongs,
    // in characters of three bytes so a cut at a byte count would split one.
    std::string huge;
    for (int i = 0; i < 700000; ++i)
        huge += "\u20ac";
    const std::int64_t at = localTime(2024, 4, 2, 11, 30);
    {
        core::EventStore store(database);
        store.append({
            activityEvent(at, Kind::appActivate, huge, huge, huge),
            activityEvent(at + minute, Kind::inputShortcut, huge, huge, huge, {{"keys", core::JSONValue(huge)}}),
            activityEvent(at + 2 * minute, Kind::clipboardPaste, huge, huge, huge, {{"source_app", core::JSONValue(huge)}}),
            activityEvent(at + 3 * minute, Kind::appActivate, std::string("com.c"), huge),
        });
        store.upsertApp("com.c", huge, std::nullopt, std::nullopt);
    }
    const RangeStats today = load(day(4, 2), day(4, 3));

    std::vector<std::string> texts;
    for (const auto& span : today.spans)
        for (const auto& text : {span.appBundle, span.window, span.url})
            if (text)
                texts.push_back(*text);
    for (const auto& [app, ms] : today.stats.timePerApp)
        texts.push_back(app);
    for (const auto& [keys, count] : today.stats.shortcuts)
        texts.push_back(keys);
    for (const auto& [pair, count] : today.stats.copyPaste)
        texts.insert(texts.end(), {pair.from, pair.to});
    for (const auto& [app, name] : today.names)
        texts.insert(texts.end(), {app, name});
    std::size_t cut = 0;
    for (const std::string& text : texts) {
        EXPECT_LE(text.size(), core::maxShownTextBytes + 3);
        if (text.size() > 100) {
            ++cut;
            EXPECT_TRUE(text.ends_with("\u20ac\u2026")) << "cut between characters";
        }
    }
    EXPECT_GE(cut, 8u);
    EXPECT_EQ(today.names.at("com.c").size() % 3, 0u);
    EXPECT_EQ(today.stats.shortcuts.size(), 2u) << "the fixture's own shortcut stays as it is";
}

TEST_F(RangeStatsTest, FinishedDaysAreReadOnceTodayEveryTime)
{
    core::FinishedDays finished;
    {
        core::EventStore store(database);
        const auto totals = core::dayTotals(store, day(3, 29), day(4, 3), now, *defaultCalendar(), finished);
        EXPECT_EQ(totals, (std::vector<DayTotal>{{day(3, 29), 60 * minute}, {day(3, 30), 10 * minute},
                              {day(3, 31), 140 * minute}, {day(4, 1), 0}, {day(4, 2), 120 * minute}}));
    }
    EXPECT_EQ(finished.size(), 4u) << "every day before today, never today";

    // New activity on a finished day is not seen again; today's is.
    core::EventStore(database).append({activityEvent(localTime(2024, 3, 29, 12), Kind::appActivate, std::string("com.a"), "Late"),
        activityEvent(localTime(2024, 3, 29, 12, 30), Kind::idleStart, std::string("com.a"), "Late", std::nullopt,
            {{"idle_ms", core::JSONValue(0)}})});
    now += 30 * minute;
    core::EventStore store(database);
    const auto again = core::dayTotals(store, day(3, 29), day(4, 3), now, *defaultCalendar(), finished);
    EXPECT_EQ(again.front().activeMs, 60 * minute);
    EXPECT_EQ(again.back().activeMs, 150 * minute);

    // A day whose end equals now has ended.
    core::FinishedDays atEnd;
    core::dayTotals(store, day(4, 1), day(4, 2), day(4, 2), *defaultCalendar(), atEnd);
    EXPECT_EQ(atEnd.size(), 1u);
}

TEST_F(RangeStatsTest, AnotherTimeZoneNeverGetsAFinishedDayOfItsOwnStart)
{
    // Lagos keeps UTC+1 all year: its 31 March starts at the same instant as Berlin's, but lasts 24
    // hours where Berlin's lasts 23. The hour after Berlin's midnight is Lagos's last of the day.
    core::EventStore(database).append({activityEvent(localTime(2024, 3, 31, 23, 30), Kind::idleEnd, std::string("com.c"), "Late"),
        activityEvent(localTime(2024, 4, 1, 0, 30), Kind::idleStart, std::string("com.c"), "Late", std::nullopt,
            {{"idle_ms", core::JSONValue(0)}})});
    core::FinishedDays finished;
    core::EventStore store(database);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> lagos(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("Africa/Lagos"), status));
    const auto berlin = core::dayTotals(store, day(3, 31), day(4, 1), now, *defaultCalendar(), finished);
    const auto there = core::dayTotals(store, day(3, 31), day(3, 31) + 24 * hour, now, *lagos, finished);
    ASSERT_EQ(berlin.size(), 1u);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(berlin.front().day, there.front().day);
    EXPECT_EQ(berlin.front().activeMs, 140 * minute + 30 * minute);
    EXPECT_EQ(there.front().activeMs, 140 * minute + 60 * minute);
}

} // namespace
} // namespace tessellon::stats::testing

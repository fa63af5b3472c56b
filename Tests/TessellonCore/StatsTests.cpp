// SPDX-License-Identifier: MIT
#include "TessellonCore/Stats.h"

#include "ActivityFixtures.h"
#include "StoreTestSupport.h"
#include "Support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using tessellon::core::AppPair;
using tessellon::core::computeStats;
using tessellon::core::Event;
using tessellon::core::Focus;
using tessellon::core::HourStats;
using tessellon::core::JSONValue;
using tessellon::core::Stats;
using tessellon::testing::activityEvent;
using tessellon::testing::StoreTest;

namespace {

using Kind = Event::Kind;

const std::optional<std::string> X = "com.x";
const std::optional<std::string> Y = "com.y";
const std::optional<std::string> noValue;

std::unique_ptr<icu::Calendar> calendarIn(const char* zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zone), status));
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

Stats statsOf(const std::vector<Event>& events, std::int64_t until, const char* zone = "UTC")
{
    return computeStats(events, until, *calendarIn(zone));
}

TEST(Stats, NoEventsGiveTheEmptyValue)
{
    EXPECT_EQ(statsOf({}, 1000), Stats());
}

TEST(Stats, SpanTimeIsSplitAtLocalHours)
{
    // Half-hour offset: local hours begin at half past in UTC.
    const tessellon::testing::TimeZoneScope zone("Asia/Kolkata");
    const std::int64_t start = tessellon::testing::localTime(2024, 3, 5, 10, 50);
    const Stats stats = statsOf({activityEvent(start, Kind::appActivate, X, "W")}, start + 1200000, "Asia/Kolkata");
    const std::int64_t ten = tessellon::testing::localTime(2024, 3, 5, 10);
    const std::int64_t eleven = tessellon::testing::localTime(2024, 3, 5, 11);
    EXPECT_EQ(stats.activeMs, 1200000);
    EXPECT_EQ(stats.hours, (std::map<std::int64_t, HourStats>{{ten, {600000, 0, 0, 0}}, {eleven, {600000, 0, 0, 0}}}));
    EXPECT_EQ(stats.timePerApp, (Stats::Counts{{"com.x", 1200000}}));
}

struct ZoneHoursCase {
    const char* name;
    const char* zone;
    std::int64_t start; // ms, UTC
    std::int64_t end;
    std::map<std::int64_t, std::int64_t> activeByHour;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ZoneHoursCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatsZoneHours : public testing::TestWithParam<ZoneHoursCase> {};

// A zone whose clocks move by half an hour: hours of 30 and 90 minutes must neither hang nor
// lose time.
TEST_P(StatsZoneHours, EveryMillisecondLandsInItsCalendarHour)
{
    const auto& c = GetParam();
    const Stats stats = statsOf({activityEvent(c.start, Kind::appActivate, X)}, c.end, c.zone);
    std::map<std::int64_t, std::int64_t> active;
    for (const auto& [statsHour, figures] : stats.hours)
        active[statsHour] = figures.activeMs;
    EXPECT_EQ(active, c.activeByHour);
    EXPECT_EQ(stats.activeMs, c.end - c.start);
}

constexpr std::int64_t statsMinute = 60000;
constexpr std::int64_t statsHour = 60 * statsMinute;
// 2024-04-06 13:00 UTC is midnight at Lord Howe (+11); at 15:00 UTC clocks go from 02:00 back to 01:30.
constexpr std::int64_t lordHoweAutumn = 1712408400000;
// 2024-10-05 13:30 UTC is midnight at Lord Howe (+10:30); at 15:30 UTC clocks go from 02:00 to 02:30.
constexpr std::int64_t lordHoweSpring = 1728135000000;
// 2024-10-27 00:00 UTC is 02:00 in Berlin; at 01:00 UTC clocks go from 03:00 back to 02:00.
constexpr std::int64_t berlinAutumn = 1729987200000;

INSTANTIATE_TEST_SUITE_P(Cases, StatsZoneHours,
    testing::Values(
        ZoneHoursCase{"LordHoweClocksGoBack", "Australia/Lord_Howe", lordHoweAutumn, lordHoweAutumn + 4 * statsHour + 30 * statsMinute,
            {{lordHoweAutumn, statsHour}, {lordHoweAutumn + statsHour, statsHour}, {lordHoweAutumn + 2 * statsHour, 30 * statsMinute},
                {lordHoweAutumn + 2 * statsHour + 30 * statsMinute, statsHour}, {lordHoweAutumn + 3 * statsHour + 30 * statsMinute, statsHour}}},
        ZoneHoursCase{"LordHoweClocksGoForward", "Australia/Lord_Howe", lordHoweSpring, lordHoweSpring + 3 * statsHour + 30 * statsMinute,
            {{lordHoweSpring, statsHour}, {lordHoweSpring + statsHour, statsHour}, {lordHoweSpring + 2 * statsHour, 30 * statsMinute},
                {lordHoweSpring + 2 * statsHour + 30 * statsMinute, statsHour}}},
        ZoneHoursCase{"BerlinClocksGoBack", "Europe/Berlin", berlinAutumn, berlinAutumn + 2 * statsHour + 10 * statsMinute,
            {{berlinAutumn, statsHour}, {berlinAutumn + statsHour, statsHour}, {berlinAutumn + 2 * statsHour, 10 * statsMinute}}},
        ZoneHoursCase{"MidSpanStartInUTC", "UTC", 5 * statsHour + 59 * statsMinute, 6 * statsHour + statsMinute,
            {{5 * statsHour, statsMinute}, {6 * statsHour, statsMinute}}}),
    [](const testing::TestParamInfo<ZoneHoursCase>& testCase) { return std::string(testCase.param.name); });

TEST(Stats, LordHoweHourKeysAreLocalClockHours)
{
    const auto calendar = calendarIn("Australia/Lord_Howe");
    const Stats stats = computeStats({activityEvent(lordHoweAutumn, Kind::appActivate, X)}, lordHoweAutumn + 5 * statsHour, *calendar);
    std::vector<int> localHours;
    std::vector<int> localMinutes;
    for (const auto& [start, figures] : stats.hours) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(static_cast<UDate>(start), status);
        localHours.push_back(calendar->get(UCAL_HOUR_OF_DAY, status));
        localMinutes.push_back(calendar->get(UCAL_MINUTE, status));
    }
    // The repeated half hour after the change counts on its own, from 01:30 standard time.
    EXPECT_EQ(localHours, (std::vector<int>{0, 1, 1, 2, 3, 4}));
    EXPECT_EQ(localMinutes, (std::vector<int>{0, 0, 30, 0, 0, 0}));
}

struct FocusCase {
    const char* name;
    std::vector<Event> events;
    std::int64_t until;
    std::int64_t switches;
    Stats::PairCounts transitions;
    std::vector<Focus> stretches;
    std::optional<Focus> longest;
};

void PrintTo(const FocusCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatsFocus : public testing::TestWithParam<FocusCase> {};

TEST_P(StatsFocus, CountsRunsAndSwitches)
{
    const auto& c = GetParam();
    const Stats stats = statsOf(c.events, c.until);
    EXPECT_EQ(stats.switches, c.switches);
    EXPECT_EQ(stats.transitions, c.transitions);
    EXPECT_EQ(stats.focusStretches, c.stretches);
    EXPECT_EQ(stats.longestFocus, c.longest);
    std::int64_t hourSwitches = 0;
    for (const auto& [start, figures] : stats.hours)
        hourSwitches += figures.switches;
    EXPECT_EQ(hourSwitches, c.switches);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsFocus,
    testing::Values(
        FocusCase{"WindowsOfOneApplicationAreOneRun",
            {activityEvent(0, Kind::appActivate, X, "A"), activityEvent(200000, Kind::windowFocus, X, "B")}, 400000, 0, {},
            {{"com.x", 0, 400000}}, Focus{"com.x", 0, 400000}},
        FocusCase{"BackAndForthCountsTwoSwitchesAndKeepsTheEarliestLongest",
            {activityEvent(0, Kind::appActivate, X), activityEvent(100000, Kind::appActivate, Y),
                activityEvent(200000, Kind::appActivate, X)},
            300000, 2, {{{"com.x", "com.y"}, 1}, {{"com.y", "com.x"}, 1}}, {}, Focus{"com.x", 0, 100000}},
        FocusCase{"GapEndsRunWithoutSwitch",
            {activityEvent(0, Kind::appActivate, X), activityEvent(100000, Kind::idleStart, X),
                activityEvent(300000, Kind::idleEnd, X)},
            700000, 0, {}, {{"com.x", 300000, 400000}}, Focus{"com.x", 300000, 400000}},
        FocusCase{"FiveMinutesExactlyIsAStretch", {activityEvent(0, Kind::appActivate, X)}, 300000, 0, {},
            {{"com.x", 0, 300000}}, Focus{"com.x", 0, 300000}},
        FocusCase{"JustUnderFiveMinutesIsNot", {activityEvent(0, Kind::appActivate, X)}, 299999, 0, {}, {},
            Focus{"com.x", 0, 299999}},
        FocusCase{"EqualStretchesEarlierFirst",
            {activityEvent(0, Kind::appActivate, Y), activityEvent(400000, Kind::appActivate, X),
                activityEvent(800000, Kind::appActivate, Y), activityEvent(1000000, Kind::appActivate, X)},
            1300000, 3, {{{"com.y", "com.x"}, 2}, {{"com.x", "com.y"}, 1}},
            {{"com.y", 0, 400000}, {"com.x", 400000, 400000}, {"com.x", 1000000, 300000}}, Focus{"com.y", 0, 400000}},
        FocusCase{"SwitchToPrivate",
            {activityEvent(0, Kind::appActivate, X), activityEvent(1000, Kind::privateActive, noValue)}, 2000, 1,
            {{{"com.x", "private"}, 1}}, {}, Focus{"com.x", 0, 1000}},
        FocusCase{"PrivateSpansFormOneRun",
            {activityEvent(0, Kind::privateActive, noValue), activityEvent(1000, Kind::recorderHeartbeat, noValue, "other")}, 2000,
            0, {}, {}, Focus{"private", 0, 2000}},
        FocusCase{"ZeroLengthRunIsNoLongestFocus", {activityEvent(5000, Kind::appActivate, X)}, 5000, 0, {}, {},
            std::nullopt}),
    [](const testing::TestParamInfo<FocusCase>& testCase) { return std::string(testCase.param.name); });

TEST(Stats, SwitchCountsInTheHourTheLaterSpanStarts)
{
    const Stats stats = statsOf({activityEvent(0, Kind::appActivate, X), activityEvent(statsHour + 5, Kind::appActivate, Y)}, 2 * statsHour);
    EXPECT_EQ(stats.hours.at(0).switches, 0);
    EXPECT_EQ(stats.hours.at(statsHour).switches, 1);
}

TEST(Stats, CountsComeFromEveryEvent)
{
    const std::vector<Event> events{
        activityEvent(0, Kind::appActivate, X, "W"),
        activityEvent(1000, Kind::inputTyping, X, "W", noValue, {{"keystrokes", 12.7}, {"deletes", 2}, {"duration_ms", 3000}}),
        // Counted although the user was idle and the spans skip it.
        activityEvent(2000, Kind::idleStart, X, "W"),
        activityEvent(statsHour + 3000, Kind::inputTyping, Y, "W", noValue, {{"keystrokes", 5}}),
        // No counts at all: entries appear with zero.
        activityEvent(statsHour + 3500, Kind::inputTyping, noValue),
        activityEvent(statsHour + 4000, Kind::inputClick, Y),
        activityEvent(statsHour + 4001, Kind::inputClick, noValue),
        activityEvent(statsHour + 5000, Kind::inputScroll, Y, noValue, noValue, {{"duration_ms", 800}}),
        activityEvent(statsHour + 5001, Kind::inputScroll, Y, noValue, noValue, {{"duration_ms", "800"}}),
        activityEvent(statsHour + 6000, Kind::inputShortcut, Y, noValue, noValue, {{"keys", "cmd+c"}}),
        activityEvent(statsHour + 6001, Kind::inputShortcut, Y, noValue, noValue, {{"keys", "cmd+c"}}),
        activityEvent(statsHour + 6002, Kind::inputShortcut, Y, noValue, noValue, {{"keys", 3}}),
        activityEvent(statsHour + 6003, Kind::inputShortcut, Y),
        activityEvent(statsHour + 7000, Kind::clipboardCopy, Y),
        activityEvent(statsHour + 8000, Kind::clipboardPaste, Y, noValue, noValue, {{"source_app", "com.x"}}),
        activityEvent(statsHour + 8001, Kind::clipboardPaste, Y, noValue, noValue, {{"source_app", "com.y"}}),
        activityEvent(statsHour + 8002, Kind::clipboardPaste, Y),
        // After `until`: still counted.
        activityEvent(10 * statsHour, Kind::inputClick, X),
    };
    const Stats stats = statsOf(events, 2 * statsHour);
    EXPECT_EQ(stats.keystrokes, 17);
    EXPECT_EQ(stats.deletes, 2);
    EXPECT_EQ(stats.typingMs, 3000);
    EXPECT_EQ(stats.keystrokesPerApp, (Stats::Counts{{"com.x", 12}, {"com.y", 5}, {"private", 0}}));
    EXPECT_EQ(stats.clicks, 3);
    EXPECT_EQ(stats.clicksPerApp, (Stats::Counts{{"com.x", 1}, {"com.y", 1}, {"private", 1}}));
    EXPECT_EQ(stats.scrollMs, 800);
    EXPECT_EQ(stats.shortcuts, (Stats::Counts{{"cmd+c", 2}}));
    EXPECT_EQ(stats.copies, 1);
    EXPECT_EQ(stats.pastes, 3);
    EXPECT_EQ(stats.copyPaste, (Stats::PairCounts{{{"com.x", "com.y"}, 1}, {{"com.y", "com.y"}, 1}}));
    EXPECT_EQ(stats.hours.at(0).keystrokes, 12);
    EXPECT_EQ(stats.hours.at(statsHour).keystrokes, 5);
    EXPECT_EQ(stats.hours.at(statsHour).clicks, 2);
    EXPECT_EQ(stats.hours.at(10 * statsHour).clicks, 1);
    // Only the span before the idle start is active time.
    EXPECT_EQ(stats.activeMs, 2000);
}

// Read from a real store one row at a time, with only the payloads statistics need, the same
// events give the same statistics.
TEST_F(StoreTest, StoredEventsGiveTheSameStatsRowByRow)
{
    const std::vector<Event> events{
        activityEvent(0, Kind::appActivate, X, "W", "https://www.example.org/a"),
        activityEvent(1000, Kind::inputTyping, X, "W", noValue, {{"keystrokes", 12}, {"deletes", 2}, {"duration_ms", 3000}}),
        activityEvent(statsHour - 1000, Kind::idleStart, X, "W", noValue, {{"idle_ms", 120000}}),
        activityEvent(statsHour, Kind::idleEnd, Y, "V"),
        activityEvent(statsHour + 4000, Kind::inputClick, Y, "V", noValue, {{"x", 3}}),
        activityEvent(statsHour + 5000, Kind::inputScroll, Y, "V", noValue, {{"duration_ms", 800}}),
        activityEvent(statsHour + 6000, Kind::inputShortcut, Y, "V", noValue, {{"keys", "ctrl+c"}}),
        activityEvent(statsHour + 7000, Kind::clipboardCopy, Y, "V", noValue, {{"text", "copied"}}),
        activityEvent(statsHour + 8000, Kind::clipboardPaste, X, "W", noValue, {{"source_app", "com.y"}}),
        activityEvent(statsHour + 9000, Kind::windowTitle, X, "W2"),
        activityEvent(3 * statsHour, Kind::inputClick, X),
    };
    store.append(events);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"), status));
    const Stats streamed = computeStats(store, 0, 4 * statsHour, 2 * statsHour, *calendar);
    EXPECT_EQ(streamed, statsOf(events, 2 * statsHour));
    EXPECT_EQ(streamed.keystrokes, 12);
    // Until the idle began, then from its end to the last event.
    EXPECT_EQ(streamed.activeMs, (statsHour - 121000) + 2 * statsHour);
    EXPECT_EQ(computeStats(store, statsHour, 2 * statsHour, 2 * statsHour, *calendar), statsOf({events.begin() + 3, events.end() - 1}, 2 * statsHour));
}

struct DomainCase {
    const char* name;
    const char* url;
    std::optional<std::string> domain;
};

void PrintTo(const DomainCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatsDomains : public testing::TestWithParam<DomainCase> {};

TEST_P(StatsDomains, CountsSiteTimeByHost)
{
    const Stats stats = statsOf({activityEvent(0, Kind::browserURL, X, "W", GetParam().url)}, 1000);
    const Stats::Counts expected = GetParam().domain ? Stats::Counts{{*GetParam().domain, 1000}} : Stats::Counts{};
    EXPECT_EQ(stats.timePerDomain, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsDomains,
    testing::Values(DomainCase{"UpperCaseWithWWW", "https://WWW.Example.COM/Path?q=1", "example.com"},
        DomainCase{"PortAndUser", "http://user:pw@docs.example.org:8080/x", "docs.example.org"},
        DomainCase{"PercentEncodingKept", "https://ex%41mple.com/", "ex%41mple.com"},
        DomainCase{"WWWOnlyAtTheStart", "https://a.www.example.com", "a.www.example.com"},
        DomainCase{"IPv6Literal", "http://[::1]:3000/", "::1"},
        DomainCase{"NonASCIIPath", "https://de.wikipedia.org/wiki/K\u00e4se", "de.wikipedia.org"},
        DomainCase{"NoHost", "file:///Users/me/notes.txt", std::nullopt},
        DomainCase{"NoAuthority", "about:blank", std::nullopt},
        DomainCase{"NotAnAddress", "https://exa mple.com/", std::nullopt},
        DomainCase{"BrokenEscape", "https://example.com/%zz", std::nullopt},
        DomainCase{"BadPort", "https://example.com:80a/", std::nullopt}),
    [](const testing::TestParamInfo<DomainCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

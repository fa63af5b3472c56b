// SPDX-License-Identifier: MIT
#include "TessellonCore/Timeline.h"

#include "ActivityFixtures.h"
#include "StoreTestSupport.h"
#include "Support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using tessellon::core::AppNames;
using tessellon::core::Event;
using tessellon::core::HourRange;
using tessellon::core::renderTimeline;
using tessellon::testing::activityEvent;

namespace {

using Kind = Event::Kind;

constexpr std::int64_t second = 1000;
constexpr std::int64_t timelineMinute = 60 * second;
constexpr std::int64_t timelineHour = 60 * timelineMinute;
// 2024-06-10 00:00 UTC.
constexpr std::int64_t day = 1717977600000;
constexpr std::int64_t later = day + 30 * 24 * timelineHour;

Event front(std::int64_t offset, const char* app, std::optional<std::string> window = std::nullopt)
{
    return activityEvent(day + offset, Kind::appActivate, std::string(app), std::move(window));
}

Event stop(std::int64_t offset)
{
    return activityEvent(day + offset, Kind::recorderStop);
}

// Coming back after a stop: only a resuming kind opens a span again.
Event resume(std::int64_t offset, const char* app, std::optional<std::string> window = std::nullopt)
{
    return activityEvent(day + offset, Kind::recorderStart, std::string(app), std::move(window));
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines between the heading and the summary.
std::vector<std::string> entryLines(const std::string& text)
{
    const auto lines = linesOf(text);
    std::vector<std::string> entries;
    for (std::size_t i = 2; i < lines.size() && lines[i] != ""; ++i)
        entries.push_back(lines[i]);
    return entries;
}

class Timeline : public testing::Test {
protected:
    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_F(Timeline, WritesStretchesAbsencesAndSummary)
{
    const std::vector<Event> events{
        front(9 * timelineHour, "com.mail", "Inbox - Mail"),
        activityEvent(day + 9 * timelineHour + 10 * timelineMinute, Kind::windowFocus, "com.mail", "Drafts - Mail"),
        front(9 * timelineHour + 15 * timelineMinute, "com.web", "Docs - Web"),
        // Three seconds elsewhere leave no line and do not split the stretch.
        front(9 * timelineHour + 15 * timelineMinute + 3 * second, "com.mail", "Inbox - Mail"),
        activityEvent(day + 9 * timelineHour + 30 * timelineMinute, Kind::idleStart, "com.mail", "Inbox - Mail"),
        activityEvent(day + 9 * timelineHour + 45 * timelineMinute, Kind::idleEnd, "com.web", "Docs - Web"),
        stop(10 * timelineHour),
    };
    EXPECT_EQ(renderTimeline(events, AppNames{{"com.mail", "Mail"}}, day, std::nullopt, later),
        "# Timeline 2024-06-10\n"
        "\n"
        "09:00:00   30m00s  Mail \u2014 Inbox (24m57s) \u00b7 Drafts (5m00s)\n"
        "          \u2014 away 15m00s \u2014\n"
        "09:45:00   15m00s  com.web \u2014 Docs - Web\n"
        "\n"
        "## Summary\n"
        "\n"
        "Active: 45m00s\n"
        "\n"
        "  29m57s  Mail\n"
        "  15m03s  com.web");
}

TEST_F(Timeline, EmptyDayHasHeadingAndZeroSummary)
{
    EXPECT_EQ(renderTimeline({}, {}, day, std::nullopt, later),
        "# Timeline 2024-06-10\n\n\n## Summary\n\nActive: 0s\n");
}

TEST_F(Timeline, OpenSpanEndsNowOrAtTheEndOfTheDay)
{
    const std::vector<Event> events{front(23 * timelineHour, "A")};
    EXPECT_EQ(entryLines(renderTimeline(events, {}, day, std::nullopt, day + 23 * timelineHour + 90 * second)),
        std::vector<std::string>{"23:00:00    1m30s  A"});
    EXPECT_EQ(entryLines(renderTimeline(events, {}, day, std::nullopt, later)),
        std::vector<std::string>{"23:00:00    1h00m  A"});
}

struct DurationCase {
    const char* name;
    std::int64_t length;
    const char* text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DurationCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimelineDurations : public testing::TestWithParam<DurationCase> {
protected:
    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_P(TimelineDurations, WritesLengthsInTheLargestUnits)
{
    const std::string text = renderTimeline({front(0, "A"), stop(GetParam().length)}, {}, day, std::nullopt, later);
    const auto lines = linesOf(text);
    std::string padded(GetParam().text);
    padded.insert(0, padded.size() < 7 ? 7 - padded.size() : 0, ' ');
    EXPECT_EQ(lines.at(2), "00:00:00  " + padded + "  A");
    EXPECT_EQ(lines.at(6), "Active: " + std::string(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineDurations,
    testing::Values(DurationCase{"JustUnderAMinute", 59999, "59s"}, DurationCase{"OneMinute", 60000, "1m00s"},
        DurationCase{"JustUnderAnHour", 3599999, "59m59s"}, DurationCase{"OneHour", 3600000, "1h00m"},
        DurationCase{"Hours", 12 * timelineHour + 5 * timelineMinute + 59999, "12h05m"}),
    [](const testing::TestParamInfo<DurationCase>& testCase) { return std::string(testCase.param.name); });

struct TimelineEntryCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> lines;
    std::optional<HourRange> hours = std::nullopt;
};

void PrintTo(const TimelineEntryCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimelineEntries : public testing::TestWithParam<TimelineEntryCase> {
protected:
    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_P(TimelineEntries, GroupsSpansIntoLines)
{
    EXPECT_EQ(entryLines(renderTimeline(GetParam().events, {}, day, GetParam().hours, later)), GetParam().lines);
}

const std::string away10 = "          \u2014 away 10m00s \u2014";
const std::string title100(100, 't');

INSTANTIATE_TEST_SUITE_P(Cases, TimelineEntries,
    testing::Values(TimelineEntryCase{"SpanOf4999HasNoLine", {front(timelineHour, "A"), stop(timelineHour + 4999)}, {}},
        TimelineEntryCase{"SpanOf5000HasALine", {front(timelineHour, "A"), stop(timelineHour + 5000)}, {"01:00:00       5s  A"}},
        TimelineEntryCase{"GapOfOneMinuteIsAnAbsence",
            {front(timelineHour, "A"), stop(timelineHour + 10 * second), resume(timelineHour + 70 * second, "A"), stop(timelineHour + 80 * second)},
            {"01:00:00      10s  A", "          \u2014 away 1m00s \u2014", "01:01:10      10s  A"}},
        TimelineEntryCase{"ShorterGapJoinsTheStretch",
            {front(timelineHour, "A"), stop(timelineHour + 10 * second), resume(timelineHour + 70 * second - 1, "A"), stop(timelineHour + 80 * second - 1)},
            {"01:00:00    1m19s  A"}},
        TimelineEntryCase{"BriefSpanAfterAbsenceLeavesOnlyTheAwayLine",
            {front(timelineHour, "A"), stop(timelineHour + 10 * second), resume(timelineHour + 10 * timelineMinute + 10 * second, "B"),
                stop(timelineHour + 10 * timelineMinute + 13 * second), resume(timelineHour + 10 * timelineMinute + 43 * second, "C"),
                stop(timelineHour + 10 * timelineMinute + 53 * second)},
            {"01:00:00      10s  A", away10, "01:10:43      10s  C"}},
        TimelineEntryCase{"AbsenceStartsANewEntryForTheSameApplication",
            {front(timelineHour, "A", "x - A"), activityEvent(day + timelineHour + 20 * second, Kind::windowFocus, "A", "y - A"),
                stop(timelineHour + 30 * second), resume(timelineHour + 10 * timelineMinute + 30 * second, "A", "x - A"),
                stop(timelineHour + 11 * timelineMinute)},
            {"01:00:00      30s  A \u2014 x (20s) \u00b7 y (10s)", away10, "01:10:30      30s  A \u2014 x"}},
        TimelineEntryCase{"FourTitlesShowThreeAndACount",
            {front(timelineHour, "A", "w4"), activityEvent(day + timelineHour + 10 * second, Kind::windowFocus, "A", "w1"),
                activityEvent(day + timelineHour + 50 * second, Kind::windowFocus, "A", "w3"),
                activityEvent(day + timelineHour + 70 * second, Kind::windowFocus, "A", "w2"),
                activityEvent(day + timelineHour + 100 * second, Kind::windowFocus, "A", "w1"), stop(timelineHour + 110 * second)},
            {"01:00:00    1m50s  A \u2014 w1 (50s) \u00b7 w2 (30s) \u00b7 w3 (20s) \u00b7 +1 more"}},
        TimelineEntryCase{"EqualTitleTimesInTextOrder",
            {front(timelineHour, "A", "b"), activityEvent(day + timelineHour + 10 * second, Kind::windowFocus, "A", "a"),
                stop(timelineHour + 20 * second)},
            {"01:00:00      20s  A \u2014 a (10s) \u00b7 b (10s)"}},
        TimelineEntryCase{"LongTitleIsCut", {front(timelineHour, "A", title100), stop(timelineHour + 10 * second)},
            {"01:00:00      10s  A \u2014 " + title100.substr(0, 80) + "\u2026"}},
        TimelineEntryCase{"PrivateSpan",
            {activityEvent(day + timelineHour, Kind::privateActive), activityEvent(day + timelineHour + 10 * second, Kind::recorderStop)},
            {"01:00:00      10s  Private"}},
        TimelineEntryCase{"HourRangeKeepsOverlappingSpansWhole",
            {front(8 * timelineHour + 30 * timelineMinute, "A"), stop(9 * timelineHour + 30 * timelineMinute)}, {"08:30:00    1h00m  A"},
            HourRange{9, 12}},
        TimelineEntryCase{"HourRangeLeavesOutASpanEndingAtItsStart",
            {front(8 * timelineHour, "A"), front(9 * timelineHour, "B"), stop(9 * timelineHour + 10 * timelineMinute)}, {"09:00:00   10m00s  B"},
            HourRange{9, 12}},
        TimelineEntryCase{"HourRangeLeavesOutASpanStartingAtItsEnd",
            {front(11 * timelineHour, "A"), front(12 * timelineHour, "B"), stop(13 * timelineHour)}, {"11:00:00    1h00m  A"},
            HourRange{9, 12}},
        TimelineEntryCase{"UpperBoundOf24ReachesTheEndOfTheDay",
            {front(23 * timelineHour + 59 * timelineMinute, "A"), stop(24 * timelineHour)}, {"23:59:00    1m00s  A"}, HourRange{23, 24}}),
    [](const testing::TestParamInfo<TimelineEntryCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(Timeline, HeadingNamesTheHours)
{
    EXPECT_EQ(linesOf(renderTimeline({}, {}, day, HourRange{9, 12}, later)).front(),
        "# Timeline 2024-06-10 09:00\u201312:00");
}

TEST_F(Timeline, SummaryListsFifteenApplicationsLargestFirst)
{
    std::vector<Event> events;
    std::int64_t t = timelineHour;
    for (int i = 0; i < 17; ++i) {
        events.push_back(front(t, ("app" + std::to_string(100 + i)).c_str()));
        t += (10 + i) * second;
    }
    events.push_back(stop(t));
    // Two identifiers with one display name add up.
    const AppNames names{{"app100", "Same"}, {"app101", "Same"}};
    const auto lines = linesOf(renderTimeline(events, names, day, std::nullopt, later));
    const auto summary = std::find(lines.begin(), lines.end(), "## Summary");
    ASSERT_NE(summary, lines.end());
    const std::vector<std::string> listed(summary + 4, lines.end());
    ASSERT_EQ(listed.size(), 15u);
    EXPECT_EQ(listed.front(), "     26s  app116");
    EXPECT_EQ(listed[1], "     25s  app115");
    // Equal totals in text order.
    EXPECT_EQ(listed[5], "     21s  Same");
    EXPECT_EQ(listed[6], "     21s  app111");
    EXPECT_EQ(listed.back(), "     13s  app103");
}

TEST(TimelineDaylightSaving, LongDayReachesItsLastHour)
{
    const tessellon::testing::TimeZoneScope zone("Europe/Berlin");
    // 2024-10-27 has 25 hours in Berlin; 23:10 local is 24 hours and 10 minutes after midnight.
    const std::int64_t midnight = tessellon::testing::localTime(2024, 10, 27);
    const std::vector<Event> events{activityEvent(midnight + 24 * timelineHour + 10 * timelineMinute, Kind::appActivate, "A")};
    const std::string text = renderTimeline(events, {}, midnight, HourRange{23, 24}, midnight + 48 * timelineHour);
    EXPECT_EQ(entryLines(text), std::vector<std::string>{"23:10:00   50m00s  A"});
    EXPECT_EQ(linesOf(text).front(), "# Timeline 2024-10-27 23:00\u201324:00");
}

class TimelineFromStore : public tessellon::testing::StoreTest {
protected:
    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_F(TimelineFromStore, ReadsTheDayAndTheApplicationNames)
{
    store.upsertApp("com.mail", "Mail", std::nullopt, std::nullopt);
    store.append({
        front(-timelineHour, "com.web"),
        front(8 * timelineHour, "com.mail", "Inbox - Mail"),
        stop(8 * timelineHour + 30 * timelineMinute),
        // The next day's first moment belongs to the next day.
        front(24 * timelineHour, "com.web"),
    });
    EXPECT_EQ(tessellon::core::renderTimeline(store, day, std::nullopt),
        "# Timeline 2024-06-10\n"
        "\n"
        "08:00:00   30m00s  Mail \u2014 Inbox\n"
        "\n"
        "## Summary\n"
        "\n"
        "Active: 30m00s\n"
        "\n"
        "  30m00s  Mail");
}

TEST_F(TimelineFromStore, StoreFailuresReachTheCaller)
{
    tessellon::testing::RawDatabase(path).exec("DROP TABLE apps");
    EXPECT_THROW(tessellon::core::renderTimeline(store, day, std::nullopt), tessellon::core::StoreError);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "IslandSpec/NextMeeting.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

using tessellon::core::JSONValue;
using tessellon::spec::CalendarEvent;
using tessellon::spec::nextMeeting;

namespace {

constexpr std::int64_t secondMs = 1000;
constexpr std::int64_t minuteMs = 60 * secondMs;
constexpr std::int64_t hourMs = 60 * minuteMs;
// 2024-03-05 09:00:00 UTC, 10:00 in Berlin.
constexpr std::int64_t now = 1'709'629'200'000LL;

// The user's zone and locale as the program sees them: the process's TZ and ICU's defaults.
void useZoneAndLocale(const char* zone, const char* locale)
{
    setenv("TZ", zone, 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    ASSERT_TRUE(U_SUCCESS(status));
}

class NextMeetingTest : public testing::Test {
protected:
    void SetUp() override { useZoneAndLocale("Europe/Berlin", "de_DE"); }
};

CalendarEvent meeting(std::string title, std::int64_t startOffset, std::int64_t length = hourMs)
{
    CalendarEvent event;
    event.title = std::move(title);
    event.start = now + startOffset;
    event.end = event.start + length;
    return event;
}

std::string member(const JSONValue& object, std::string_view key)
{
    const auto* value = object[key];
    return value && value->string() ? *value->string() : "<absent>";
}

TEST_F(NextMeetingTest, BuildsTheWholeObject)
{
    auto event = meeting("Standup", 5 * minuteMs, 30 * minuteMs);
    event.url = "https://us02web.zoom.us/j/123?pwd=x";
    event.location = "Room 4";
    event.color = "#1BADF8";
    const auto expected = JSONValue::object({
        {"title", "Standup"},
        {"starts_in", "in 5 min"},
        {"minutes", 5},
        {"at", "10:05"},
        {"ends", "10:35"},
        {"soon", true},
        {"join", "https://us02web.zoom.us/j/123?pwd=x"},
        {"location", "Room 4"},
        {"color", "#1BADF8"},
    });
    EXPECT_EQ(nextMeeting({event}, now), expected);
}

TEST_F(NextMeetingTest, WritesTimesInTheUsersZoneAndLocale)
{
    const auto event = meeting("Review", 2 * hourMs + 30 * minuteMs); // 11:30 UTC
    struct Case {
        const char* zone;
        const char* locale;
        const char* at;
        const char* ends;
    };
    for (const auto& c : {Case{"Europe/Berlin", "de_DE", "12:30", "13:30"},
             Case{"America/New_York", "de_DE", "06:30", "07:30"},
             Case{"America/New_York", "en_US", "6:30\u202FAM", "7:30\u202FAM"},
             Case{"Asia/Kolkata", "en_GB", "17:00", "18:00"}}) {
        useZoneAndLocale(c.zone, c.locale);
        const auto result = nextMeeting({event}, now);
        ASSERT_TRUE(result);
        EXPECT_EQ(member(*result, "at"), c.at) << c.zone << " " << c.locale;
        EXPECT_EQ(member(*result, "ends"), c.ends) << c.zone << " " << c.locale;
    }
}

struct TimingCase {
    const char* name;
    std::int64_t startOffset;
    const char* startsIn;
    double minutes;
    bool soon;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class NextMeetingTiming : public NextMeetingTest, public testing::WithParamInterface<TimingCase> {};

TEST_P(NextMeetingTiming, RoundsAndTellsWhetherSoon)
{
    const auto& c = GetParam();
    const auto result = nextMeeting({meeting("m", c.startOffset)}, now);
    ASSERT_TRUE(result);
    EXPECT_EQ(member(*result, "starts_in"), c.startsIn);
    EXPECT_EQ((*result)["minutes"]->number(), c.minutes);
    EXPECT_EQ((*result)["soon"]->boolean(), c.soon);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextMeetingTiming,
    testing::Values(
        TimingCase{"startsNow", 0, "now", 0, true},
        TimingCase{"in30Seconds", 30 * secondMs, "in 1 min", 1, true},
        TimingCase{"inOneMillisecond", 1, "in 1 min", 1, true},
        TimingCase{"in10Minutes", 10 * minuteMs, "in 10 min", 10, true},
        TimingCase{"in10Minutes1Second", 10 * minuteMs + secondMs, "in 11 min", 11, false},
        TimingCase{"in59Minutes30Seconds", 59 * minuteMs + 30 * secondMs, "in 1h", 60, false},
        TimingCase{"in90Minutes", 90 * minuteMs, "in 1h 30m", 90, false},
        TimingCase{"in150Minutes", 150 * minuteMs, "in 2h 30m", 150, false},
        TimingCase{"in3Hours", 3 * hourMs, "in 3h", 180, false},
        TimingCase{"begun30SecondsAgo", -30 * secondMs, "now", 0, true},
        TimingCase{"begun4Minutes59SecondsAgo", -(4 * minuteMs + 59 * secondMs), "now", -4, true},
        TimingCase{"begunExactly5MinutesAgo", -5 * minuteMs, "now", -5, true},
        TimingCase{"begun5Minutes1SecondAgo", -(5 * minuteMs + secondMs), "now", -5, false}),
    [](const auto& testCase) { return testCase.param.name; });

CalendarEvent flagged(std::string title, std::int64_t startOffset, bool allDay, bool declined)
{
    auto event = meeting(std::move(title), startOffset);
    event.isAllDay = allDay;
    event.declined = declined;
    return event;
}

struct ChoiceCase {
    const char* name;
    std::vector<CalendarEvent> events;
    std::optional<std::string> title; // of the chosen event
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class NextMeetingChoice : public NextMeetingTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(NextMeetingChoice, ChoosesTheMeeting)
{
    const auto& c = GetParam();
    const auto result = nextMeeting(c.events, now);
    if (c.title)
        EXPECT_EQ(result ? member(*result, "title") : "<none>", *c.title);
    else
        EXPECT_FALSE(result) << result->write().value_or("");
}

INSTANTIATE_TEST_SUITE_P(Cases, NextMeetingChoice,
    testing::Values(
        ChoiceCase{"noEvents", {}, std::nullopt},
        ChoiceCase{"onlyExcluded",
            {flagged("allDay", 10 * minuteMs, true, false), flagged("declined", 10 * minuteMs, false, true),
                meeting("ended", -2 * hourMs, hourMs), meeting("endsNow", -hourMs, hourMs)},
            std::nullopt},
        ChoiceCase{"skipsExcludedForNextUsable",
            {flagged("declined", minuteMs, false, true), meeting("later", hourMs)}, "later"},
        ChoiceCase{"inProgressBeatsSooner", {meeting("soon", 2 * minuteMs), meeting("running", -10 * minuteMs)},
            "running"},
        ChoiceCase{"earlierUpcomingWins", {meeting("late", 2 * hourMs), meeting("early", hourMs)}, "early"},
        ChoiceCase{"earlierBegunWins", {meeting("recent", -minuteMs), meeting("older", -20 * minuteMs)}, "older"},
        ChoiceCase{"sameStartFirstListedWins", {meeting("first", hourMs), meeting("second", hourMs)}, "first"}),
    [](const auto& testCase) { return testCase.param.name; });

struct LinkCase {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::string join;     // "<absent>" when none
    std::string location_; // the location member, "<absent>" when left out
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class NextMeetingLinks : public NextMeetingTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(NextMeetingLinks, FindsTheJoinLinkAndKeepsTheLocation)
{
    const auto& c = GetParam();
    auto event = meeting("m", hourMs);
    event.url = c.url;
    event.location = c.location;
    event.notes = c.notes;
    const auto result = nextMeeting({event}, now);
    ASSERT_TRUE(result);
    EXPECT_EQ(member(*result, "join"), c.join);
    EXPECT_EQ(member(*result, "location"), c.location_);
}

const std::string absent = "<absent>";

INSTANTIATE_TEST_SUITE_P(Cases, NextMeetingLinks,
    testing::Values(
        LinkCase{"nothing", {}, {}, {}, absent, absent},
        LinkCase{"onlyInNotes", {}, {}, "Agenda\nJoin: https://meet.google.com/abc-defg-hij\nThanks",
            "https://meet.google.com/abc-defg-hij", absent},
        LinkCase{"urlBeatsLocation", "https://zoom.us/j/111", "https://zoom.us/j/222", {}, "https://zoom.us/j/111",
            "https://zoom.us/j/222"},
        LinkCase{"locationBeatsNotes", {}, "Call https://acme.webex.com/meet/ann", "https://whereby.com/room",
            "https://acme.webex.com/meet/ann", "Call https://acme.webex.com/meet/ann"},
        LinkCase{"urlWithoutLinkFallsThrough", "https://example.com/agenda", {}, "https://zoom.us/my/room",
            "https://zoom.us/my/room", absent},
        LinkCase{"locationEqualToLinkLeftOut", {}, "https://zoom.us/w/99", {}, "https://zoom.us/w/99", absent},
        LinkCase{"locationOnlyTheLinkWithSpacesLeftOut", "https://meet.google.com/abc-defg-hij",
            " https://meet.google.com/abc-defg-hij \r\n", {}, "https://meet.google.com/abc-defg-hij", absent},
        LinkCase{"emptyLocationLeftOut", {}, "", {}, absent, absent},
        LinkCase{"plainHttpNotFound", "http://zoom.us/j/1", {}, {}, absent, absent},
        LinkCase{"capitalsNotFound", "HTTPS://ZOOM.US/J/1", {}, {}, absent, absent},
        LinkCase{"zoomOtherPathNotFound", "https://zoom.us/s/1", {}, {}, absent, absent},
        LinkCase{"endsBeforeParenthesis", {}, {}, "(https://teams.microsoft.com/l/meetup-join/19%3a)",
            "https://teams.microsoft.com/l/meetup-join/19%3a", absent},
        LinkCase{"endsBeforeQuote", {}, {}, "<a href=\"https://teams.live.com/meet/9384\">join</a>",
            "https://teams.live.com/meet/9384", absent},
        LinkCase{"endsBeforeSingleQuote", {}, {}, "'https://facetime.apple.com/join#v=1'",
            "https://facetime.apple.com/join#v=1", absent},
        LinkCase{"endsAtWhitespace", {}, {}, "https://meet.google.com/x\u00a0next", "https://meet.google.com/x",
            absent},
        // Text read with its escapes: no address holds a backslash.
        LinkCase{"endsAtAnEscapedLineEnd", {}, {}, "Join: https://meet.google.com/abc-defg-hij\\nDial-in: +1 555",
            "https://meet.google.com/abc-defg-hij", absent},
        LinkCase{"endsBeforeASentencesStop", {}, "https://zoom.us/j/123, Room 4", "Join at https://whereby.com/room.",
            "https://zoom.us/j/123", "https://zoom.us/j/123, Room 4"},
        LinkCase{"aStopInsideStays", {}, {}, "https://teams.live.com/meet/a.b?c=d;e!", "https://teams.live.com/meet/a.b?c=d;e",
            absent}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

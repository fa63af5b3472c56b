// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Calendar.h"

#include "Platform/Fake/FakeFolderWatcher.h"
#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"
#include "Support/EventWait.h"
#include "Support/TestSeed.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace tessellon::widgets {
namespace {

using core::JSONValue;

std::int64_t utc(int year, int month, int day, int hour, int minute = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return static_cast<std::int64_t>(::timegm(&fields)) * 1000;
}

const char* const newYork = R"(BEGIN:VTIMEZONE
TZID:America/New_York
BEGIN:DAYLIGHT
TZOFFSETFROM:-0500
TZOFFSETTO:-0400
TZNAME:EDT
DTSTART:19700308T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:-0400
TZOFFSETTO:-0500
TZNAME:EST
DTSTART:19701101T020000
RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU
END:STANDARD
END:VTIMEZONE
)";

std::string calendar(const std::string& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + std::string(newYork) + body + "END:VCALENDAR\r\n";
}

class CalendarFiles : public ::testing::Test {
protected:
    tessellon::testing::TemporaryFolder folder;
    tessellon::testing::TimeZoneScope zone{"UTC"};
};

TEST_F(CalendarFiles, RecurringMeetingsFollowTheirTimeZoneAcrossTheClockChange)
{
    // Mondays at 10:00 in New York; the clocks move on Sunday 9 March 2025.
    folder.write("work/standup.ics", calendar(R"(BEGIN:VEVENT
UID:standup
SUMMARY:Standup
DTSTART;TZID=America/New_York:20250303T100000
DTEND;TZID=America/New_York:20250303T101500
RRULE:FREQ=WEEKLY;BYDAY=MO
END:VEVENT
)"));
    const auto before = readCalendars({folder.path()}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 0), {});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].title, "Standup");
    EXPECT_EQ(before[0].start, utc(2025, 3, 3, 15));
    EXPECT_EQ(before[0].end, utc(2025, 3, 3, 15, 15));
    const auto after = readCalendars({folder.path()}, utc(2025, 3, 10, 0), utc(2025, 3, 11, 0), {});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].start, utc(2025, 3, 10, 14)) << "daylight saving time moved it an hour earlier in UTC";
}

TEST_F(CalendarFiles, ChangedAndCancelledInstancesReplaceTheirOccurrence)
{
    folder.write("team.ics", calendar(R"(BEGIN:VEVENT
UID:sync
SUMMARY:Sync
DTSTART:20250303T160000Z
DTEND:20250303T163000Z
RRULE:FREQ=DAILY;COUNT=5
EXDATE:20250305T160000Z
END:VEVENT
BEGIN:VEVENT
UID:sync
RECURRENCE-ID:20250304T160000Z
SUMMARY:Sync (moved)
DTSTART:20250304T180000Z
DTEND:20250304T183000Z
END:VEVENT
BEGIN:VEVENT
UID:sync
RECURRENCE-ID:20250306T160000Z
STATUS:CANCELLED
SUMMARY:Sync
DTSTART:20250306T160000Z
DTEND:20250306T163000Z
END:VEVENT
)"));
    const auto events = readCalendars({folder.path()}, utc(2025, 3, 3, 0), utc(2025, 3, 8, 0), {});
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& event : events)
        seen.emplace_back(event.title, event.start);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"Sync", utc(2025, 3, 3, 16)}, {"Sync (moved)", utc(2025, 3, 4, 18)}, {"Sync", utc(2025, 3, 7, 16)}}));
}

TEST_F(CalendarFiles, AllDayEventsDeclinedInvitationsAndTheReadWindow)
{
    tessellon::testing::TimeZoneScope berlin{"Europe/Berlin"};
    folder.write("personal/a.ics", calendar(R"(BEGIN:VEVENT
UID:holiday
SUMMARY:Holiday
DTSTART;VALUE=DATE:20250310
DTEND;VALUE=DATE:20250311
END:VEVENT
BEGIN:VEVENT
UID:review
DTSTART:20250310T120000Z
DTEND:20250310T130000Z
ATTENDEE;CN=Someone Else;PARTSTAT=ACCEPTED:mailto:else@example.com
ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com
COLOR:#ff0000
END:VEVENT
BEGIN:VEVENT
UID:later
SUMMARY:Far away
DTSTART:20250320T120000Z
DTEND:20250320T130000Z
END:VEVENT
)"));
    folder.write("personal/notes.txt", "BEGIN:VCALENDAR");
    const auto events = readCalendars({folder.path(), folder / "missing"}, utc(2025, 3, 9, 0), utc(2025, 3, 11, 0), {"me"});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].title, "Holiday");
    EXPECT_TRUE(events[0].isAllDay);
    EXPECT_EQ(events[0].start, utc(2025, 3, 9, 23)) << "local midnight in Berlin";
    EXPECT_EQ(events[1].title, "Untitled");
    EXPECT_TRUE(events[1].declined);
    EXPECT_EQ(events[1].color, "#FF0000");
}

// Runs the read on a thread of its own and gives up waiting after `patience`.
std::optional<std::vector<spec::CalendarEvent>> readWithin(std::chrono::seconds patience, std::vector<std::filesystem::path> folders,
                                                           std::int64_t from, std::int64_t to)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::vector<spec::CalendarEvent>> events;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, folders = std::move(folders), from, to] {
        auto events = readCalendars(folders, from, to, {});
        std::lock_guard lock(shared->mutex);
        shared->events = std::move(events);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, patience, [&] { return shared->events.has_value(); });
    return shared->events;
}

TEST_F(CalendarFiles, RulesAndTextsFromAnyFileCostLittle)
{
    // Every second since 1970, a hundred million times; ten of them.
    std::string flood;
    for (int i = 0; i < 10; ++i)
        flood += "BEGIN:VEVENT\nUID:flood" + std::to_string(i) + "\nSUMMARY:Flood\nDTSTART:19700101T000000Z\n"
                 "DTEND:19700101T000001Z\nRRULE:FREQ=SECONDLY;COUNT=100000000\nEND:VEVENT\n";
    folder.write("hostile/flood.ics", calendar(flood));
    // Every second from the window's start, without a count.
    folder.write("hostile/ticks.ics", calendar("BEGIN:VEVENT\nUID:ticks\nSUMMARY:Tick\nDTSTART:20250301T000000Z\n"
                                              "DTEND:20250301T000001Z\nRRULE:FREQ=SECONDLY\nEND:VEVENT\n"));
    // Every minute, with a description of a megabyte.
    folder.write("hostile/minutes.ics", calendar("BEGIN:VEVENT\nUID:minutes\nSUMMARY:Minute\nDTSTART:20250301T000000Z\n"
                                                 "DTEND:20250301T000030Z\nRRULE:FREQ=MINUTELY\nDESCRIPTION:"
                                                 + std::string(1024 * 1024, 'x') + "\nEND:VEVENT\n"));
    // A description of eight megabytes on one line: libical's parser alone took minutes on it.
    folder.write("hostile/zline.ics", calendar("BEGIN:VEVENT\nUID:line\nSUMMARY:Line\nDTSTART:20250303T090000Z\n"
                                               "DTEND:20250303T100000Z\nDESCRIPTION:" + std::string(8 * 1024 * 1024, 'y') + "\nEND:VEVENT\n"));
    const auto begun = std::chrono::steady_clock::now();
    const auto events = readWithin(std::chrono::seconds(20), {folder / "hostile"}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 12));
    ASSERT_TRUE(events) << "the read did not end within 20 s";
    std::printf("read in %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count()));
    std::map<std::string, std::size_t> perTitle;
    for (const auto& event : *events) {
        ++perTitle[event.title];
        EXPECT_LE(event.notes.value_or("").size(), CalendarLimits{}.notesBytes);
    }
    EXPECT_EQ(perTitle.count("Flood"), 0u) << "a hundred million seconds from 1970 end long before the window";
    EXPECT_EQ(perTitle["Tick"], CalendarLimits{}.instancesPerEvent);
    EXPECT_EQ(perTitle["Minute"], CalendarLimits{}.instancesPerEvent);
    EXPECT_EQ(perTitle["Line"], 1u);
    ASSERT_FALSE(events->empty());
    EXPECT_EQ(events->front().start, utc(2025, 3, 3, 0)) << "instances start at the window, not at the rule's start";
}

TEST_F(CalendarFiles, RulesThatNeverOccurCostLittleAndTheMeetingBesideThemShows)
{
    // A 30 February at every frequency, with and without a count, from long ago and from lately;
    // a step that never lands on its second; then the real meeting, last in the same file.
    std::string body;
    int n = 0;
    for (const char* frequency : {"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"})
        for (const char* start : {"19000101T000000Z", "20250101T000000Z"})
            for (const char* count : {"", ";COUNT=5"})
                body += "BEGIN:VEVENT\nUID:never" + std::to_string(++n) + "\nSUMMARY:Never\nDTSTART:" + start + "\nDTEND:" + start
                        + "\nRRULE:FREQ=" + frequency + ";BYMONTH=2;BYMONTHDAY=30" + count + "\nEND:VEVENT\n";
    for (const char* rule : {"FREQ=SECONDLY;INTERVAL=2;BYSECOND=1", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29", "FREQ=SECONDLY;BYYEARDAY=366;BYMONTH=1",
                             "FREQ=HOURLY;BYMONTH=2;BYDAY=MO;BYMONTHDAY=29;COUNT=3"})
        body += "BEGIN:VEVENT\nUID:never" + std::to_string(++n) + "\nSUMMARY:Never\nDTSTART:20250101T000000Z\nDTEND:20250101T000000Z\nRRULE:"
                + rule + "\nEND:VEVENT\n";
    body += "BEGIN:VEVENT\nUID:real\nSUMMARY:Planning\nDTSTART:20250303T100000Z\nDTEND:20250303T110000Z\nEND:VEVENT\n";
    folder.write("cal/never.ics", calendar(body));

    const auto begun = std::chrono::steady_clock::now();
    const auto events = readWithin(std::chrono::seconds(20), {folder / "cal"}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 12));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    ASSERT_TRUE(events) << "the read did not end within 20 s";
    std::printf("read in %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_LT(took, std::chrono::seconds(1));
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().title, "Planning");
}

// A read of the folders with what its rules cost and how long it took.
struct CountedRead {
    std::vector<spec::CalendarEvent> events;
    CalendarReadCost cost;
    std::chrono::milliseconds took{};
};

CountedRead readCounted(const std::vector<std::filesystem::path>& folders, std::int64_t from, std::int64_t to)
{
    CountedRead read;
    const auto begun = std::chrono::steady_clock::now();
    read.events = readCalendars(folders, from, to, {}, {}, nullptr, &read.cost);
    read.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    return read;
}

// A walk may go past its rule's steps by one day's positions before it stops.
constexpr std::size_t stepsOverAtMost = 400;

// Files of calendar events: each rule in an event of its own, followed in the same file by a
// meeting five minutes after `now` (9:55 on 3 March 2025), and a later file with another meeting.
class HostileRules : public CalendarFiles {
protected:
    const std::int64_t now = utc(2025, 3, 3, 9, 55);

    void write(const std::vector<std::string>& rules, const std::string& start)
    {
        std::string body;
        for (std::size_t i = 0; i < rules.size(); ++i)
            body += "BEGIN:VEVENT\nUID:rule" + std::to_string(i) + "\nSUMMARY:Rule\nDTSTART:" + start + "\nDURATION:PT1H\nRRULE:"
                    + rules[i] + "\nEND:VEVENT\n";
        body += "BEGIN:VEVENT\nUID:planning\nSUMMARY:Planning\nDTSTART:20250303T100000Z\nDTEND:20250303T110000Z\nEND:VEVENT\n";
        folder.write("cal/a.ics", calendar(body));
        folder.write("cal/b.ics", calendar("BEGIN:VEVENT\nUID:review\nSUMMARY:Review\nDTSTART:20250303T150000Z\n"
                                           "DTEND:20250303T153000Z\nEND:VEVENT\n"));
    }

    CountedRead read() const { return readCounted({folder / "cal"}, now - 43'200'000, now + 86'400'000); }

    // The two meetings are read, whatever else the rules gave.
    static void expectTheMeetings(const CountedRead& read)
    {
        std::set<std::string> titles;
        for (const auto& event : read.events)
            titles.insert(event.title);
        EXPECT_TRUE(titles.count("Planning")) << "the meeting after the rule in its file";
        EXPECT_TRUE(titles.count("Review")) << "the meeting in the next file";
    }
};

TEST_F(HostileRules, ARuleThatNeverOccursOrSearchesLongCostsABoundedWalkAndEveryOtherEventShows)
{
    // Each rule never occurs near the window, though its days may look as if it could, or walks
    // far: libical searched such a rule to the year 2582 within one call.
    const std::vector<std::string> rules = {
        "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=4,6,9,11", "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31",
        "FREQ=YEARLY;BYDAY=MO;BYSETPOS=-400", "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=400,-400", "FREQ=DAILY;BYSETPOS=2",
        "FREQ=YEARLY;BYWEEKNO=53;BYMONTH=1,12;BYDAY=TH;BYMONTHDAY=31", "FREQ=YEARLY;BYWEEKNO=-53;BYYEARDAY=1",
        "FREQ=YEARLY;INTERVAL=4;BYYEARDAY=366", "FREQ=YEARLY;INTERVAL=4;BYYEARDAY=-366;BYMONTH=1",
        "FREQ=MONTHLY;BYDAY=5MO;BYMONTH=2;BYMONTHDAY=1,2,3", "FREQ=MONTHLY;BYDAY=-5FR;BYMONTHDAY=30,31;BYMONTH=2,3",
        "FREQ=SECONDLY;INTERVAL=2;BYSECOND=1", "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1,3,5;BYHOUR=2", "FREQ=HOURLY;INTERVAL=2;BYHOUR=1,3,23",
        "FREQ=SECONDLY;BYYEARDAY=366;BYMONTH=1", "FREQ=DAILY;INTERVAL=32767", "FREQ=YEARLY;INTERVAL=32767;BYSETPOS=-1;BYMONTH=2",
        "FREQ=DAILY;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23;BYMINUTE=0,1,2,3,4,5,6,7,8,9,10,11,12,13,"
        "14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,"
        "54,55,56,57,58,59;BYSECOND=7;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;UNTIL=99991231T000000Z", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30;UNTIL=99991231T000000Z",
    };
    std::size_t worstSteps = 0;
    std::chrono::milliseconds worstTime{};
    std::string worstRule;
    for (const auto& rule : rules)
        for (const char* start : {"19000101T000000Z", "20250101T000000Z"})
            for (const char* count : {"", ";COUNT=5", ";COUNT=100000"}) {
                const std::string written = rule + count;
                SCOPED_TRACE(written + " from " + start);
                write({written}, start);
                const auto read = this->read();
                expectTheMeetings(read);
                for (const auto& event : read.events)
                    EXPECT_NE(event.title, "Rule") << "it never occurs in the window";
                const auto next = spec::nextMeeting(read.events, now);
                ASSERT_TRUE(next);
                EXPECT_EQ(*(*next)["title"], JSONValue("Planning"));
                EXPECT_LE(read.cost.steps, CalendarLimits{}.stepsPerRule + stepsOverAtMost);
                EXPECT_LT(read.took, std::chrono::seconds(2));
                if (read.cost.steps > worstSteps)
                    worstRule = written + " from " + start;
                worstSteps = std::max(worstSteps, read.cost.steps);
                worstTime = std::max(worstTime, read.took);
            }
    std::printf("costliest rule: %zu steps (%s); slowest read: %lld ms\n", worstSteps, worstRule.c_str(),
                static_cast<long long>(worstTime.count()));

    // All of them in one file, before the meeting: each costs its own bound, no more.
    std::vector<std::string> all;
    for (const auto& rule : rules)
        for (const char* count : {"", ";COUNT=5"})
            all.push_back(rule + count);
    write(all, "19000101T000000Z");
    const auto read = this->read();
    expectTheMeetings(read);
    EXPECT_LE(read.cost.mostByOneRule, CalendarLimits{}.stepsPerRule + stepsOverAtMost);
    EXPECT_LT(read.took, std::chrono::seconds(5));
    std::printf("all %zu rules in one file: %zu steps, %lld ms\n", all.size(), read.cost.steps, static_cast<long long>(read.took.count()));
}

TEST_F(HostileRules, RandomRulesCostABoundedWalkAndTheMeetingsAfterThemShow)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::printf("%s\n", tessellon::test::seedTrace(seed).c_str());
    std::mt19937 random(seed);
    const auto pick = [&](std::initializer_list<const char*> values) { return std::string(values.begin()[random() % values.size()]); };
    const auto list = [&](int low, int high, bool negative) {
        std::string values;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            const int value = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
            values += (values.empty() ? "" : ",") + std::to_string(negative && random() % 3 == 0 ? -value : value);
        }
        return values;
    };
    const auto rule = [&] {
        std::string text = "FREQ=" + pick({"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"});
        const auto maybe = [&](const std::string& part) {
            if (random() % 3 == 0)
                text += ";" + part;
        };
        maybe("INTERVAL=" + pick({"1", "2", "3", "7", "400", "32767"}));
        maybe("COUNT=" + pick({"1", "5", "1000", "100000"}));
        if (text.find("COUNT") == std::string::npos)
            maybe("UNTIL=" + pick({"20250303T120000Z", "99991231T000000Z", "19700101T000000Z"}));
        maybe("BYMONTH=" + list(1, 12, false));
        maybe("BYWEEKNO=" + list(1, 53, true));
        maybe("BYYEARDAY=" + list(1, 366, true));
        maybe("BYMONTHDAY=" + list(1, 31, true));
        if (random() % 3 == 0) {
            std::string days;
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
                days += (days.empty() ? "" : ",") + pick({"", "1", "-1", "5", "-5", "2", "53"}) + pick({"MO", "TU", "WE", "TH", "FR", "SA", "SU"});
            text += ";BYDAY=" + days;
        }
        maybe("BYHOUR=" + list(0, 23, false));
        maybe("BYMINUTE=" + list(0, 59, false));
        maybe("BYSECOND=" + list(0, 59, false));
        maybe("BYSETPOS=" + list(1, 400, true));
        maybe("WKST=" + pick({"MO", "SU", "WE"}));
        return text;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> rules;
        for (int i = 0; i < 10; ++i)
            rules.push_back(rule());
        std::string written;
        for (const auto& one : rules)
            written += one + "\n";
        SCOPED_TRACE(written);
        write(rules, pick({"19000101T000000Z", "20250101T093000Z", "20250303T000000Z"}));
        const auto read = this->read();
        expectTheMeetings(read);
        EXPECT_LE(read.cost.mostByOneRule, CalendarLimits{}.stepsPerRule + stepsOverAtMost);
        EXPECT_LT(read.took, std::chrono::seconds(5));
    }
}

TEST_F(CalendarFiles, RulesBelowADayFollowTheirPartsWithinTheWindow)
{
    struct Case {
        const char* start;
        const char* rule;
        std::vector<std::int64_t> starts;
    };
    const std::int64_t second = 1000;
    const std::vector<Case> cases = {
        {"20250101T000000Z", "FREQ=MINUTELY;BYMONTH=3;BYMONTHDAY=3;BYHOUR=10;BYMINUTE=5;BYSECOND=30", {utc(2025, 3, 3, 10, 5) + 30 * second}},
        // Five-hourly from 1 March 01:00, on Tuesdays only: 4 March 04:00 and 09:00.
        {"20250301T010000Z", "FREQ=HOURLY;INTERVAL=5;BYDAY=TU", {utc(2025, 3, 4, 4), utc(2025, 3, 4, 9)}},
        {"20250303T090000Z", "FREQ=MINUTELY;COUNT=3", {utc(2025, 3, 3, 9), utc(2025, 3, 3, 9, 1), utc(2025, 3, 3, 9, 2)}},
        {"20250302T000000Z", "FREQ=HOURLY;BYHOUR=11;BYMINUTE=15,45;BYSETPOS=-1", {utc(2025, 3, 3, 11, 45), utc(2025, 3, 4, 11, 45)}},
        {"20250302T235900Z", "FREQ=MINUTELY;UNTIL=20250303T000200Z", {utc(2025, 3, 3, 0), utc(2025, 3, 3, 0, 1), utc(2025, 3, 3, 0, 2)}},
        {"20250303T115958Z", "FREQ=SECONDLY;COUNT=4;BYMINUTE=59,0",
         {utc(2025, 3, 3, 11, 59) + 58 * second, utc(2025, 3, 3, 11, 59) + 59 * second, utc(2025, 3, 3, 12), utc(2025, 3, 3, 12) + second}},
        // Two-minutely in New York's wall clock, the first second of each step (and the start).
        {"TZID=America/New_York:20250303T060000", "FREQ=MINUTELY;INTERVAL=2;BYHOUR=6;BYMINUTE=0,1,2,3;BYSECOND=1",
         {utc(2025, 3, 3, 11), utc(2025, 3, 3, 11) + second, utc(2025, 3, 3, 11, 2) + second, utc(2025, 3, 4, 11) + second, utc(2025, 3, 4, 11, 2) + second}},
    };
    for (const auto& c : cases) {
        const std::string start = c.start;
        const bool zoned = start.find(':') != std::string::npos;
        folder.write("cal/rule.ics", calendar("BEGIN:VEVENT\nUID:r\nSUMMARY:Rule\nDTSTART" + std::string(zoned ? ";" : ":") + start
                                              + "\nDURATION:PT1S\nRRULE:" + c.rule + "\nEND:VEVENT\n"));
        std::vector<std::int64_t> starts;
        for (const auto& event : readCalendars({folder / "cal"}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 12), {}))
            starts.push_back(event.start);
        if (!zoned)
            std::erase_if(starts, [&](std::int64_t at) { return at < utc(2025, 3, 3, 0); });
        EXPECT_EQ(starts, c.starts) << c.rule;
    }
}

TEST_F(CalendarFiles, RulesOfADayOrLongerFollowTheirPartsWithinTheWindow)
{
    struct Case {
        const char* start;
        const char* rule;
        std::vector<std::pair<int, int>> starts; // day of March 2025 and hour (UTC), minute 0 unless a third
        int minute = 0;
    };
    const std::vector<Case> cases = {
        {"20240101T090000Z", "FREQ=MONTHLY;BYDAY=-1FR", {{28, 9}}},
        {"20240101T090000Z", "FREQ=YEARLY;BYMONTH=3;BYDAY=1MO", {{3, 9}}},
        {"20240101T090000Z", "FREQ=MONTHLY;BYMONTHDAY=-1", {{31, 9}}},
        {"20240101T090000Z", "FREQ=YEARLY;BYWEEKNO=10;BYDAY=MO", {{3, 9}}},
        {"20240229T090000Z", "FREQ=YEARLY;BYWEEKNO=-43;BYDAY=TU", {{4, 9}}},
        {"20240101T090000Z", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", {{31, 9}}},
        {"20240101T090000Z", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU;WKST=SU", {{10, 9}, {11, 9}, {24, 9}, {25, 9}}},
        {"20240101T090000Z", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=MO", {{2, 9}, {10, 9}, {16, 9}, {24, 9}, {30, 9}}},
        {"20240101T090000Z", "FREQ=YEARLY;BYYEARDAY=62,-1", {{3, 9}}},
        {"20240101T090000Z", "FREQ=YEARLY;BYDAY=10MO", {{10, 9}}},
        {"20240101T090000Z", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH;BYSETPOS=2,-1", {{13, 9}, {27, 9}}},
        {"20240101T090000Z", "FREQ=MONTHLY;BYMONTHDAY=31", {{31, 9}}},
        {"20240101T090000Z", "FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1,2,3,4,5,6,7;BYHOUR=8,16", {{3, 8}, {3, 16}}},
        {"20240101T090000Z", "FREQ=WEEKLY;BYDAY=SA,SU;UNTIL=20250309T000000Z", {{1, 9}, {2, 9}, {8, 9}}},
        {"20240115T090000Z", "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15", {{15, 9}}},
        {"20250225T090000Z", "FREQ=DAILY;INTERVAL=10", {{7, 9}, {17, 9}, {27, 9}}},
        {"20200305T090000Z", "FREQ=YEARLY", {{5, 9}}},
        {"20230310T090000Z", "FREQ=YEARLY;COUNT=3;BYMONTH=3;BYMONTHDAY=10", {{10, 9}}},
        {"20250106T090000Z", "FREQ=WEEKLY;COUNT=10", {{3, 9}, {10, 9}}},
        {"20250330T093000Z", "FREQ=DAILY;BYHOUR=9,17;BYMINUTE=30;COUNT=3", {{30, 9}, {30, 17}, {31, 9}}, 30},
        // The second Sunday in New York's wall clock, on the day its clocks move.
        {"TZID=America/New_York:20240114T090000", "FREQ=MONTHLY;BYDAY=2SU", {{9, 13}}},
    };
    for (const auto& c : cases) {
        const std::string start = c.start;
        const bool zoned = start.find(':') != std::string::npos;
        folder.write("cal/rule.ics", calendar("BEGIN:VEVENT\nUID:r\nSUMMARY:Rule\nDTSTART" + std::string(zoned ? ";" : ":") + start
                                              + "\nDURATION:PT15M\nRRULE:" + c.rule + "\nEND:VEVENT\n"));
        std::vector<std::int64_t> starts, expected;
        for (const auto& event : readCalendars({folder / "cal"}, utc(2025, 3, 1, 0), utc(2025, 4, 1, 0), {}))
            starts.push_back(event.start);
        for (const auto& [day, hour] : c.starts)
            expected.push_back(utc(2025, 3, day, hour, c.minute));
        EXPECT_EQ(starts, expected) << c.rule;
    }
}

TEST_F(CalendarFiles, FloatingAndAllDayRulesFromLongAgoMeetTheWindowInLocalTime)
{
    tessellon::testing::TimeZoneScope berlin{"Europe/Berlin"};
    folder.write("old.ics", calendar(R"(BEGIN:VEVENT
UID:daily
SUMMARY:Daily
DTSTART:20150101T090000
DTEND:20150101T091500
RRULE:FREQ=DAILY
END:VEVENT
BEGIN:VEVENT
UID:weekly
SUMMARY:Weekly
DTSTART;VALUE=DATE:20150105
DTEND;VALUE=DATE:20150106
RRULE:FREQ=WEEKLY;BYDAY=MO
END:VEVENT
)"));
    const auto events = readCalendars({folder.path()}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 0), {});
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& event : events)
        seen.emplace_back(event.title, event.start);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"Weekly", utc(2025, 3, 2, 23)}, {"Daily", utc(2025, 3, 3, 8)}}))
        << "09:00 and midnight on the user's wall clock";
}

// iCalendar text as calendar programs write it: backslashes, semicolons, commas and line ends
// escaped, lines folded at 75 octets with a space or a tab, wherever the fold falls.
std::string escapedText(const std::string& text, std::mt19937& random)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ';' || c == ',')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += random() % 2 ? "\\n" : "\\N";
        else
            out += c;
    }
    return out;
}

std::string folded(const std::string& line, std::mt19937& random)
{
    std::string out;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t width = at == 0 ? 75 : 74;
        const std::size_t size = std::min<std::size_t>(line.size() - at, 1 + random() % width);
        out += line.substr(at, size);
        at += size;
        if (at < line.size())
            out += random() % 2 ? "\r\n " : "\r\n\t";
    }
    return out + "\r\n";
}

TEST_F(CalendarFiles, TextsAreReadWithoutTheirEscapesAndALinkEndsWithItsLine)
{
    // As a calendar service exports an invitation: the description folded inside an escape and
    // inside a character, the link followed by an escaped line end.
    folder.write("work/invite.ics", calendar(
        "BEGIN:VEVENT\r\nUID:review\r\nDTSTART:20250310T090000Z\r\nDTEND:20250310T093000Z\r\n"
        "SUMMARY:Plan\\, review\\; and \\\\ sign off\r\n"
        "LOCATION:Room 4\\, second floor\\; east wing\r\n"
        "DESCRIPTION:Join with Google Meet: https://meet.google.com/abc-defg-hij\\\r\n nOr dial: (US) +1 555-0100\\, PI\r\n"
        " N: 123 456#\\nCaf\xc3\r\n \xa9 Lovelace\\N\\NPlease do not edit this section.\r\n"
        "URL:https://example.com/agenda?a=1\\,2\r\n"
        "END:VEVENT\r\n"));
    const auto events = readCalendars({folder / "work"}, utc(2025, 3, 10, 0), utc(2025, 3, 11, 0), {});
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events.front();
    EXPECT_EQ(event.title, "Plan, review; and \\ sign off");
    EXPECT_EQ(event.location, "Room 4, second floor; east wing");
    EXPECT_EQ(event.notes, "Join with Google Meet: https://meet.google.com/abc-defg-hij\nOr dial: (US) +1 555-0100, PIN: 123 456#\n"
                           "Caf\xc3\xa9 Lovelace\n\nPlease do not edit this section.");
    EXPECT_EQ(event.url, "https://example.com/agenda?a=1,2");
    const auto meeting = spec::nextMeeting(events, utc(2025, 3, 10, 8, 55));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(*(*meeting)["join"], JSONValue("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(*(*meeting)["location"], JSONValue("Room 4, second floor; east wing"));
    EXPECT_EQ(*(*meeting)["title"], JSONValue("Plan, review; and \\ sign off"));

    // Any text, escaped and folded anywhere, reads back as it was written; a link in the notes
    // ends where its line does.
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    static const char* const pieces[] = {"a", "Zoom", " ", ",", ";", "\\", "\n", ":", "\"", "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
        "\\n", "\\,", "https://example.com/x"};
    const auto text = [&] {
        std::string value = "x";
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            value += pieces[random() % std::size(pieces)];
        return value + "y";
    };
    const std::string link = "https://meet.google.com/abc-defg-hij";
    struct Written {
        std::string title, location, notes;
    };
    std::vector<Written> written;
    std::string body;
    const auto stamp = [](int minutes) {
        char stamped[32];
        std::snprintf(stamped, sizeof stamped, "20250311T%02d%02d00Z", minutes / 60, minutes % 60);
        return std::string(stamped);
    };
    for (int i = 0; i < 100; ++i) {
        written.push_back({text(), text(), text() + " " + link + "\n" + text()});
        body += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART:" + stamp(i * 10) + "\r\nDTEND:" + stamp(i * 10 + 5) + "\r\n";
        body += folded("SUMMARY:" + escapedText(written.back().title, random), random);
        body += folded("LOCATION:" + escapedText(written.back().location, random), random);
        body += folded("DESCRIPTION:" + escapedText(written.back().notes, random), random);
        body += "END:VEVENT\r\n";
    }
    folder.write("random/random.ics", calendar(body));
    const auto read = readCalendars({folder / "random"}, utc(2025, 3, 11, 0), utc(2025, 3, 12, 0), {});
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].title, written[i].title);
        EXPECT_EQ(read[i].location, written[i].location);
        EXPECT_EQ(read[i].notes, written[i].notes);
        const auto next = spec::nextMeeting({read[i]}, read[i].start - 60'000);
        ASSERT_TRUE(next);
        EXPECT_EQ(*(*next)["join"], JSONValue(link));
    }
}

TEST_F(CalendarFiles, AnEventTakesItsOwnColourElseItsCalendarsElseTheDefault)
{
    tessellon::testing::TemporaryFolder config;
    const auto event = [](const std::string& uid, const std::string& extra = "") {
        return "BEGIN:VEVENT\nUID:" + uid + "\nSUMMARY:" + uid + "\nDTSTART:20250303T100000Z\nDTEND:20250303T110000Z\n" + extra
               + "END:VEVENT\n";
    };
    folder.write("own/a.ics", calendar("COLOR:#00ff00\n" + event("own", "COLOR:#0000ff\n")));
    folder.write("file/a.ics", calendar("COLOR:#00ff00\n" + event("file")));
    folder.write("apple/a.ics", calendar("X-APPLE-CALENDAR-COLOR:#112233FF\n" + event("apple")));
    folder.write("vdir/a.ics", calendar(event("vdir")));
    folder.write("vdir/color", "#abcdef\n");
    folder.write("evolution/calendar/system/calendar.ics", calendar(event("evolution")));
    config.write("evolution/sources/system-calendar.source", "[Data Source]\nDisplayName=Personal\n[Calendar]\nBackendName=local\nColor=#62a0ea\n");
    folder.write("plain/a.ics", calendar(event("plain", "COLOR:turquoise\n")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    const auto events = readCalendars({folder.path()}, utc(2025, 3, 3, 0), utc(2025, 3, 4, 0), {});
    qunsetenv("XDG_CONFIG_HOME");
    std::map<std::string, std::string> colours;
    for (const auto& read : events)
        colours[read.title] = read.color.value_or("none");
    EXPECT_EQ(colours, (std::map<std::string, std::string>{{"own", "#0000FF"}, {"file", "#00FF00"}, {"apple", "#112233"},
                                                           {"vdir", "#ABCDEF"}, {"evolution", "#62A0EA"}, {"plain", "#8E8E93"}}));
}

TEST_F(CalendarFiles, TheSourceSaysWhereItReadsWhenNoFolderExistsAndOtherwiseGivesTheNextMeeting)
{
    std::vector<core::JSONValue::Object> received;
    CalendarSource missing({folder / "nowhere"}, [&](core::JSONValue::Object object) { received.push_back(std::move(object)); }, nullptr);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 1u);
    const auto note = *received[0].at("note").string();
    EXPECT_NE(note.find((folder / "nowhere").string()), std::string::npos);
    EXPECT_NE(note.find("\"calendarFolders\" in ~/.config/tessellon/settings.json"), std::string::npos)
        << "it names the setting that exists: " << note;

    const auto now = std::time(nullptr);
    char start[32], end[32];
    const time_t in30 = now + 30 * 60, in60 = now + 60 * 60;
    std::strftime(start, sizeof start, "%Y%m%dT%H%M%SZ", std::gmtime(&in30));
    std::strftime(end, sizeof end, "%Y%m%dT%H%M%SZ", std::gmtime(&in60));
    folder.write("cal/next.ics", calendar(std::string("BEGIN:VEVENT\nUID:n\nSUMMARY:Planning\nDTSTART:") + start + "\nDTEND:" + end
                                          + "\nEND:VEVENT\n"));
    received.clear();
    auto watcher = std::make_unique<platform::FakeFolderWatcher>();
    auto* fake = watcher.get();
    CalendarSource source({folder / "cal"}, [&](core::JSONValue::Object object) { received.push_back(std::move(object)); },
                          std::move(watcher));
    (void)tessellon::testing::waitForEvents([&] { return !received.empty(); }, 5000);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at("title"), JSONValue("Planning"));
    EXPECT_EQ(fake->folders(), QStringList{QString::fromStdString((folder / "cal").string())});
}

TEST(CalendarSourceReads, ANewReadWaitsForTheOneUnderWayAndTheSourceGoesWithoutWaiting)
{
    tessellon::testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "cal");
    // Shared with the reads, which may outlive the source.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int most = 0;
        int reads = 0;
        bool release = false;
        bool heedCancel = true;
    };
    auto state = std::make_shared<State>();
    std::vector<core::JSONValue::Object> received;
    auto source = std::make_unique<CalendarSource>(
        std::vector<std::filesystem::path>{folder / "cal"}, [&](core::JSONValue::Object object) { received.push_back(std::move(object)); }, nullptr,
        [state](const std::vector<std::filesystem::path>&, std::int64_t, const std::atomic<bool>& cancelled) {
                                  std::unique_lock lock(state->mutex);
                                  ++state->reads;
                                  state->changed.notify_all();
                                  state->most = std::max(state->most, ++state->running);
                                  while (!state->release && !(state->heedCancel && cancelled.load()))
                                      state->changed.wait_for(lock, std::chrono::milliseconds(10));
                                  --state->running;
                                  state->changed.notify_all();
                                  return core::JSONValue::Object{{"title", JSONValue("Read " + std::to_string(state->reads))}};
                              });
    for (int i = 0; i < 5; ++i) // the refresh timer and file changes while the first read is slow
        source->read();
    EXPECT_TRUE(source->isReading());
    {
        std::lock_guard lock(state->mutex);
        state->release = true;
    }
    state->changed.notify_all();
    (void)tessellon::testing::waitForEvents([&] { return received.size() >= 2 && !source->isReading(); }, 5000);
    {
        std::lock_guard lock(state->mutex);
        state->release = false; // the last read is stuck, whatever it is told
        state->heedCancel = false;
    }
    source->read();
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state->reads == 3; });
    }
    const auto begun = std::chrono::steady_clock::now();
    source.reset();
    const auto goneIn = std::chrono::steady_clock::now() - begun;
    EXPECT_LT(goneIn, std::chrono::milliseconds(200)) << "the source waited for a stuck read";
    {
        std::unique_lock lock(state->mutex);
        state->release = true;
        state->changed.notify_all();
        EXPECT_TRUE(state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state->running == 0; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(state->most, 1) << "never two reads at once";
    EXPECT_EQ(state->reads, 3) << "the first, one for the five requests made meanwhile, and the last";
    ASSERT_EQ(received.size(), 2u) << "a read the source left delivers nothing";
    EXPECT_EQ(received.back().at("title"), JSONValue("Read 2"));
}

} // namespace
} // namespace tessellon::widgets

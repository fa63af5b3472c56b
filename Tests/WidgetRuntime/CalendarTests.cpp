// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Calendar.h"

#include "Platform/Fake/FakeFolderWatcher.h"
#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ctime>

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

TEST_F(CalendarFiles, TheSourceSaysWhereItReadsWhenNoFolderExistsAndOtherwiseGivesTheNextMeeting)
{
    std::vector<core::JSONValue::Object> received;
    CalendarSource missing({folder / "nowhere"}, [&](core::JSONValue::Object object) { received.push_back(std::move(object)); }, nullptr);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_NE(received[0].at("note").string()->find((folder / "nowhere").string()), std::string::npos);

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
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at("title"), JSONValue("Planning"));
    EXPECT_EQ(fake->folders(), QStringList{QString::fromStdString((folder / "cal").string())});
}

} // namespace
} // namespace tessellon::widgets

// SPDX-License-Identifier: MIT
#include "Support/TimeZoneScope.h"
#include "TessellonCore/CalendarDays.h"

#include <gtest/gtest.h>

namespace tessellon::stats::testing {
namespace {

using tessellon::testing::localTime;
using tessellon::testing::TimeZoneScope;

constexpr std::int64_t hourLength = 3600000;

TEST(CalendarDays, DaysKeepTheirStartsAcrossClockChanges)
{
    struct Case {
        const char* zone;
        int year, month, day; // a day when the clocks change
        std::int64_t length;
    };
    const Case cases[] = {
        {"Europe/Berlin", 2024, 3, 31, 23 * hourLength},
        {"Europe/Berlin", 2024, 10, 27, 25 * hourLength},
        {"America/New_York", 2024, 3, 10, 23 * hourLength},
        // Santiago moves its clocks at midnight: that day starts at 01:00.
        {"America/Santiago", 2024, 9, 8, 23 * hourLength},
    };
    for (const Case& c : cases) {
        const TimeZoneScope zone(c.zone);
        const core::CalendarDays days;
        const std::int64_t before = days.startOfDay(localTime(c.year, c.month, c.day - 1, 12));
        const std::int64_t start = days.addDays(before, 1);
        const std::int64_t end = days.addDays(start, 1);
        EXPECT_EQ(end - start, c.length) << c.zone;
        EXPECT_EQ(days.startOfDay(start + 5 * hourLength), start) << c.zone;
        EXPECT_EQ(days.addDays(end, -2), before) << c.zone;
        // Stepping a week from the day before lands on a midnight, not on the hour the change moved.
        const std::int64_t week = days.addDays(before, 7);
        EXPECT_EQ(week, days.startOfDay(week + 12 * hourLength)) << c.zone;
        EXPECT_EQ(days.addDays(week, -7), before) << c.zone;
    }
}

TEST(CalendarDays, TheSkippedMidnightStartsTheDayAtItsFirstInstant)
{
    const TimeZoneScope zone("America/Santiago");
    const core::CalendarDays days;
    const std::int64_t sunday = days.startOfDay(localTime(2024, 9, 8, 12));
    EXPECT_EQ(sunday, localTime(2024, 9, 8, 1));
    EXPECT_EQ(days.addDays(sunday, 1), localTime(2024, 9, 9));
}

TEST(CalendarDays, TheRepeatedHourIsTwoHours)
{
    const TimeZoneScope zone("Europe/Berlin");
    const core::CalendarDays days;
    // 02:30 comes twice on 27 October 2024: first in summer time (00:30 UTC), then an hour later.
    const std::int64_t first = localTime(2024, 10, 27, 0) + 2 * hourLength + 30 * 60000;
    const std::int64_t second = first + hourLength;
    EXPECT_FALSE(days.sameHour(first, second));
    EXPECT_TRUE(days.sameHour(first, first + 29 * 60000));
    EXPECT_EQ(days.startOfHour(second), second - 30 * 60000);
    EXPECT_TRUE(days.sameDay(first, second));
    EXPECT_EQ(days.zoneID(), "Europe/Berlin");
}

} // namespace
} // namespace tessellon::stats::testing

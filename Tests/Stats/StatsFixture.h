// SPDX-License-Identifier: MIT
#pragma once

#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"
#include "TessellonCore/ActivityFixtures.h"
#include "TessellonCore/EventStore.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace tessellon::stats::testing {

using tessellon::testing::activityEvent;
using tessellon::testing::localTime;
using Kind = core::Event::Kind;

inline constexpr std::int64_t minute = 60000;
inline constexpr std::int64_t hour = 60 * minute;

// A week of activity in Berlin around the start of summer time (Sunday 31 March 2024, a 23-hour
// day), written to a real database:
// - Fri 29: com.a 09:00–09:30 ("Notes"), com.b 09:30–10:00, then idle.
// - Sat 30: com.a from 23:50 until the next event, Sun 00:20.
// - Sun 31: com.b 00:20–01:30, a private application 01:30–01:50, com.a 01:50–03:40 across the
//   jump from 02:00 to 03:00 (50 minutes), then idle.
// - Mon 1: nothing.
// - Tue 2: com.a from 10:00 with 1234 keystrokes and two shortcuts, com.b from 11:00, still in front
//   at `now`, 12:00.
struct WeekFixture {
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    tessellon::testing::TemporaryFolder folder;
    std::filesystem::path database = folder / "activity.sqlite";
    std::int64_t now = localTime(2024, 4, 2, 12);

    WeekFixture()
    {
        core::EventStore store(database);
        store.append(events());
        store.upsertApp("com.a", std::string("Alpha"), std::nullopt, std::nullopt);
        store.upsertApp("com.b", std::string("Beta <b>"), std::nullopt, std::nullopt);
    }

    static std::int64_t day(int month, int date) { return localTime(2024, month, date); }

    static std::vector<core::Event> events()
    {
        const std::optional<std::string> a = "com.a";
        const std::optional<std::string> b = "com.b";
        return {
            activityEvent(localTime(2024, 3, 29, 9), Kind::appActivate, a, "Notes"),
            activityEvent(localTime(2024, 3, 29, 9, 30), Kind::appActivate, b, "Mail"),
            activityEvent(localTime(2024, 3, 29, 10), Kind::idleStart, b, "Mail", std::nullopt, {{"idle_ms", core::JSONValue(0)}}),
            activityEvent(localTime(2024, 3, 30, 23, 50), Kind::idleEnd, a, "Notes"),
            activityEvent(localTime(2024, 3, 31, 0, 20), Kind::appActivate, b, "Mail"),
            activityEvent(localTime(2024, 3, 31, 1, 30), Kind::privateActive),
            activityEvent(localTime(2024, 3, 31, 1, 50), Kind::appActivate, a, "Notes"),
            activityEvent(localTime(2024, 3, 31, 3, 40), Kind::idleStart, a, "Notes", std::nullopt, {{"idle_ms", core::JSONValue(0)}}),
            activityEvent(localTime(2024, 4, 2, 10), Kind::idleEnd, a, "Notes"),
            activityEvent(localTime(2024, 4, 2, 10, 5), Kind::inputTyping, a, "Notes", std::nullopt,
                {{"keystrokes", core::JSONValue(1234)}, {"duration_ms", core::JSONValue(60000)}}),
            activityEvent(localTime(2024, 4, 2, 10, 6), Kind::inputShortcut, a, "Notes", std::nullopt, {{"keys", core::JSONValue("cmd+shift+k")}}),
            activityEvent(localTime(2024, 4, 2, 10, 7), Kind::inputShortcut, a, "Notes", std::nullopt, {{"keys", core::JSONValue("cmd+shift+k")}}),
            activityEvent(localTime(2024, 4, 2, 11), Kind::appActivate, b, "Mail"),
        };
    }
};

inline std::unique_ptr<icu::Calendar> defaultCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(status));
}

} // namespace tessellon::stats::testing

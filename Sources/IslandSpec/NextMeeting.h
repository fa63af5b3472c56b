// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

// One event of the user's calendars, as the calendar watch hands it over.
struct CalendarEvent {
    std::string title;
    std::int64_t start = 0; // ms since 1970 UTC
    std::int64_t end = 0;   // ms since 1970 UTC
    bool isAllDay = false;
    bool declined = false;
    std::optional<std::string> url;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> color; // "#" and six upper-case hex digits

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

// The meeting a calendar watch shows, as widget data (title, starts_in, minutes, at, ends, soon,
// and join, location, color when there are such), or none when no event qualifies. A meeting in
// progress wins over an upcoming one. Times are written in the short time style of ICU's default
// locale and time zone. `now` is in ms since 1970 UTC.
std::optional<core::JSONValue> nextMeeting(const std::vector<CalendarEvent>& events, std::int64_t now);

} // namespace tessellon::spec

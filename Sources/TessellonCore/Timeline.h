// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivityQueries.h"
#include "TessellonCore/Event.h"
#include "TessellonCore/EventStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::core {

// Whole hours of a day, lower included, upper excluded; 24 reaches the end of the day.
struct HourRange {
    int lower = 0;
    int upper = 24;
};

// One day of activity as plain text for the coding agent: a line per stretch of work in one
// application with the window titles it spent most time in, a line per absence of a minute or more,
// and a summary. `day` is the instant the day begins; days and hours are those of the process's
// default time zone. A span still open at the end closes now, or at the end of the day when that is
// earlier. Throws the store's StoreError.
std::string renderTimeline(EventStore& store, std::int64_t day, std::optional<HourRange> hours);

// The same over the day's events already read (in the store's order, with the payloads of
// Stats::payloadKinds at least), with `now` given.
std::string renderTimeline(const std::vector<Event>& events, const AppNames& names, std::int64_t day,
    std::optional<HourRange> hours, std::int64_t now);

} // namespace tessellon::core

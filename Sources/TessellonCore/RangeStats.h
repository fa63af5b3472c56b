// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Stats.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::core {

// The active time of one calendar day.
struct DayTotal {
    std::int64_t day = 0; // the start of the day, ms since 1970
    std::int64_t activeMs = 0;

    friend bool operator==(const DayTotal&, const DayTotal&) = default;
};

// The figures of a range of calendar days.
struct RangeStats {
    Stats stats;
    std::vector<ActivitySpan> spans;
    std::vector<DayTotal> days; // one per day of the range, oldest first
    EventStore::AppNames names;
};

// Thrown out of a load whose `cancelled` answered true: nobody wants its figures any more.
struct LoadCancelled {};

// Longer texts read from the database (applications, window titles, addresses, names, shortcuts)
// are cut to this many bytes and end with "…": a damaged database never hands a view megabytes.
inline constexpr std::size_t maxShownTextBytes = 1024;

// The figures of the days from the day starting at `from` until `to` (ms since 1970, `to`
// excluded), read with one query and cut into days as the events go by, so a month never sits in
// memory as events. Time is counted up to the earlier of `now` and `to`. A day's total comes from
// its own events only: a span running past midnight counts toward its first day up to midnight,
// and the next day counts from its first event. `cancelled` is asked now and then; when it says
// so the load stops with LoadCancelled. Throws the store's StoreError.
RangeStats loadRange(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t now,
    const icu::Calendar& calendar, const std::function<bool()>& cancelled = {});

// The totals of days that have ended, kept once computed. A day is known by its start and its
// time zone, so a change of zone never serves a day of another length. Any thread; the lock is held
// for one lookup or one store only.
class FinishedDays {
public:
    std::optional<std::int64_t> find(const std::string& zone, std::int64_t day) const;
    void store(const std::string& zone, std::int64_t day, std::int64_t activeMs);
    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> m_days;
};

// One total per calendar day from `from` while the day starts before `to`. A day that has ended by
// `now` (its end equal to now included) is served from `finished` when it is there, else read and
// stored there; a day still running is read every time, up to now. One query per day read.
// Throws the store's StoreError at the first day that fails; the days stored before stay.
std::vector<DayTotal> dayTotals(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t now,
    const icu::Calendar& calendar, FinishedDays& finished);

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#include "TessellonCore/RangeStats.h"

#include "TessellonCore/CalendarDays.h"

#include <algorithm>

namespace tessellon::core {

namespace {

constexpr std::uint32_t cancelCheckEvery = 4096;

} // namespace

RangeStats loadRange(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t now,
    const icu::Calendar& calendar, const std::function<bool()>& cancelled)
{
    const CalendarDays days(calendar);
    const std::int64_t until = std::min(now, to);
    RangeStats result;
    StatsBuilder stats(calendar);

    // The day being filled, and the builder of its own spans.
    std::int64_t day = from;
    std::int64_t next = from < to ? days.addDays(from, 1) : from;
    SpanBuilder daySpans{SpanBuilder::TotalOnly{}};
    const auto closeDay = [&] {
        result.days.push_back({day, std::move(daySpans).total(std::min(until, next))});
        daySpans = SpanBuilder(SpanBuilder::TotalOnly{});
        day = next;
        // A calendar that cannot move on ends the range instead of looping.
        const std::int64_t after = days.addDays(day, 1);
        next = after > day ? after : to;
    };

    std::uint32_t seen = 0;
    store.forEachEvent(from, to, Stats::payloadKinds, [&](const Event& event) {
        if (cancelled && ++seen % cancelCheckEvery == 0 && cancelled())
            throw LoadCancelled{};
        while (event.ts >= next && day < to)
            closeDay();
        daySpans.add(event);
        stats.add(event);
    });
    while (day < to)
        closeDay();
    if (cancelled && cancelled())
        throw LoadCancelled{};

    result.stats = std::move(stats).finish(until, result.spans);
    result.names = store.appNames();
    return result;
}

std::optional<std::int64_t> FinishedDays::find(const std::string& zone, std::int64_t day) const
{
    const std::lock_guard guard(m_lock);
    const auto found = m_days.find({zone, day});
    if (found == m_days.end())
        return std::nullopt;
    return found->second;
}

void FinishedDays::store(const std::string& zone, std::int64_t day, std::int64_t activeMs)
{
    const std::lock_guard guard(m_lock);
    m_days.insert_or_assign({zone, day}, activeMs);
}

std::size_t FinishedDays::size() const
{
    const std::lock_guard guard(m_lock);
    return m_days.size();
}

std::vector<DayTotal> dayTotals(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t now,
    const icu::Calendar& calendar, FinishedDays& finished)
{
    const CalendarDays days(calendar);
    const std::string zone = days.zoneID();
    std::vector<DayTotal> result;
    for (std::int64_t day = from; day < to;) {
        const std::int64_t next = days.addDays(day, 1);
        const auto compute = [&] {
            SpanBuilder spans{SpanBuilder::TotalOnly{}};
            store.forEachEvent(day, next, Stats::payloadKinds, [&](const Event& event) { spans.add(event); });
            return std::move(spans).total(std::min(now, next));
        };
        std::int64_t value = 0;
        if (now < next) {
            value = compute();
        } else if (const auto known = finished.find(zone, day)) {
            value = *known;
        } else {
            value = compute();
            finished.store(zone, day, value);
        }
        result.push_back({day, value});
        if (next <= day)
            break;
        day = next;
    }
    return result;
}

} // namespace tessellon::core

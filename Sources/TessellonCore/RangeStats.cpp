// SPDX-License-Identifier: MIT
#include "TessellonCore/RangeStats.h"

#include "TessellonCore/CalendarDays.h"

#include <algorithm>

namespace tessellon::core {

namespace {

constexpr std::uint32_t cancelCheckEvery = 4096;

bool tooLong(std::string_view text)
{
    return text.size() > maxShownTextBytes;
}

// The text's first bytes up to a character boundary, then "…".
std::string shortened(std::string_view text)
{
    std::size_t end = maxShownTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "\u2026";
}

void shorten(std::optional<SharedText>& text)
{
    if (text && tooLong(*text))
        text = SharedText(shortened(*text));
}

// The same counts under shortened keys; keys that become equal add up.
template <typename Map, typename Shorten>
void shortenKeys(Map& counts, Shorten shorten)
{
    bool any = false;
    for (const auto& [key, count] : counts)
        any = any || shorten(key).has_value();
    if (!any)
        return;
    Map kept;
    for (auto& [key, count] : counts) {
        auto& total = kept[shorten(key).value_or(key)];
        if (__builtin_add_overflow(total, count, &total))
            total = INT64_MAX;
    }
    counts = std::move(kept);
}

std::optional<std::string> shortenedKey(const std::string& key)
{
    return tooLong(key) ? std::optional(shortened(key)) : std::nullopt;
}

std::optional<AppPair> shortenedPair(const AppPair& pair)
{
    if (!tooLong(pair.from) && !tooLong(pair.to))
        return std::nullopt;
    return AppPair{tooLong(pair.from) ? shortened(pair.from) : pair.from, tooLong(pair.to) ? shortened(pair.to) : pair.to};
}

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
    Event shortenedEvent;
    store.forEachEvent(from, to, Stats::payloadKinds, [&](const Event& read) {
        if (cancelled && ++seen % cancelCheckEvery == 0 && cancelled())
            throw LoadCancelled{};
        while (read.ts >= next && day < to)
            closeDay();
        const auto longText = [](const std::optional<SharedText>& text) { return text && tooLong(*text); };
        const Event* event = &read;
        if (longText(read.appBundle) || longText(read.window) || longText(read.url)) {
            shortenedEvent = read;
            shorten(shortenedEvent.appBundle);
            shorten(shortenedEvent.window);
            shorten(shortenedEvent.url);
            event = &shortenedEvent;
        }
        daySpans.add(*event);
        stats.add(*event);
    });
    while (day < to)
        closeDay();
    if (cancelled && cancelled())
        throw LoadCancelled{};

    result.stats = std::move(stats).finish(until, result.spans);
    // Texts of the payloads: the events' own were shortened as they came.
    shortenKeys(result.stats.shortcuts, shortenedKey);
    shortenKeys(result.stats.copyPaste, shortenedPair);
    for (auto& [app, name] : store.appNames()) {
        if (!tooLong(app))
            result.names.insert_or_assign(app, tooLong(name) ? shortened(name) : name);
    }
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

// SPDX-License-Identifier: MIT
#include "TessellonCore/Stats.h"

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/AddressHost.h"
#include "TessellonCore/PayloadValues.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>

namespace tessellon::core {

namespace {

constexpr std::int64_t hourMs = 3600000;

void add(std::int64_t& total, std::int64_t amount)
{
    // Sums that leave the 64-bit range stay at its edge.
    if (__builtin_add_overflow(total, amount, &total))
        total = amount > 0 ? INT64_MAX : INT64_MIN;
}

void add(Stats::Counts& counts, std::string_view key, std::int64_t amount)
{
    auto found = counts.find(key);
    if (found == counts.end())
        found = counts.emplace(std::string(key), 0).first;
    add(found->second, amount);
}

template <typename Text>
std::string_view appKey(const std::optional<Text>& bundle)
{
    return bundle ? std::string_view(*bundle) : Stats::privateApp;
}

// The calendar hours of one time zone. An hour is the stretch of one local clock hour within one UTC
// offset, so it always holds the instant asked about and always ends after it, also where the offset
// moves by half an hour. Events come in time order, so the last hour found answers most questions.
class HourClock {
public:
    struct Interval {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    explicit HourClock(const icu::Calendar& calendar)
        : m_zone(calendar.getTimeZone())
        , m_transitions(dynamic_cast<const icu::BasicTimeZone*>(&m_zone))
    {
    }

    const Interval& hourOf(std::int64_t instant)
    {
        if (!m_known || instant < m_last.start || instant >= m_last.end) {
            m_last = compute(instant);
            m_known = true;
        }
        return m_last;
    }

private:
    static std::int32_t totalOffset(const icu::TimeZoneRule* rule)
    {
        return rule ? rule->getRawOffset() + rule->getDSTSavings() : 0;
    }
    static bool movesClock(const icu::TimeZoneTransition& transition)
    {
        return totalOffset(transition.getFrom()) != totalOffset(transition.getTo());
    }

    Interval compute(std::int64_t instant) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t raw = 0;
        std::int32_t dst = 0;
        m_zone.getOffset(static_cast<UDate>(instant), false, raw, dst, status);
        const std::int64_t offset = U_SUCCESS(status) ? std::int64_t(raw) + dst : 0;
        const std::int64_t wall = instant + offset;
        const std::int64_t intoHour = ((wall % hourMs) + hourMs) % hourMs;
        Interval hour{instant - intoHour, instant - intoHour + hourMs};
        if (!m_transitions)
            return hour;

        icu::TimeZoneTransition transition;
        UDate at = static_cast<UDate>(instant);
        bool inclusive = true;
        while (m_transitions->getPreviousTransition(at, inclusive, transition)
            && transition.getTime() > static_cast<UDate>(hour.start)) {
            if (movesClock(transition)) {
                hour.start = static_cast<std::int64_t>(transition.getTime());
                break;
            }
            at = transition.getTime();
            inclusive = false;
        }
        at = static_cast<UDate>(instant);
        while (m_transitions->getNextTransition(at, false, transition)
            && transition.getTime() < static_cast<UDate>(hour.end)) {
            if (movesClock(transition)) {
                hour.end = static_cast<std::int64_t>(transition.getTime());
                break;
            }
            at = transition.getTime();
        }
        return hour;
    }

    const icu::TimeZone& m_zone;
    const icu::BasicTimeZone* m_transitions;
    Interval m_last;
    bool m_known = false;
};

// The site of an address: its host as written, lower-cased, without a leading "www.".
std::optional<std::string> domainOf(std::string_view address)
{
    std::optional<std::string> host = addressHost(address);
    if (host && host->starts_with("www."))
        host->erase(0, 4);
    return host;
}

} // namespace

struct StatsBuilder::State {
    explicit State(const icu::Calendar& calendar)
        : clock(calendar)
    {
    }

    Stats stats;
    HourClock clock;
    SpanBuilder spans;
};

StatsBuilder::StatsBuilder(const icu::Calendar& calendar)
    : m_state(std::make_unique<State>(calendar))
{
}

StatsBuilder::StatsBuilder(StatsBuilder&&) noexcept = default;
StatsBuilder& StatsBuilder::operator=(StatsBuilder&&) noexcept = default;
StatsBuilder::~StatsBuilder() = default;

void StatsBuilder::add(const Event& event)
{
    using core::add;
    m_state->spans.add(event);
    Stats& stats = m_state->stats;
    const auto hourEntry = [&](std::int64_t instant) -> HourStats& {
        return stats.hours[m_state->clock.hourOf(instant).start];
    };
    const std::string_view kind = event.kind.rawValue;
    if (!kind.starts_with("input.") && !kind.starts_with("clipboard."))
        return;
    const std::string_view app = appKey(event.appBundle);
    if (kind == "input.typing") {
        const std::int64_t keys = payloadInteger(event.payload, "keystrokes").value_or(0);
        add(stats.keystrokes, keys);
        add(stats.deletes, payloadInteger(event.payload, "deletes").value_or(0));
        add(stats.typingMs, payloadInteger(event.payload, "duration_ms").value_or(0));
        add(stats.keystrokesPerApp, app, keys);
        add(hourEntry(event.ts).keystrokes, keys);
    } else if (kind == "input.click") {
        add(stats.clicks, 1);
        add(stats.clicksPerApp, app, 1);
        add(hourEntry(event.ts).clicks, 1);
    } else if (kind == "input.scroll") {
        add(stats.scrollMs, payloadInteger(event.payload, "duration_ms").value_or(0));
    } else if (kind == "input.shortcut") {
        if (const std::string* keys = payloadString(event.payload, "keys"))
            add(stats.shortcuts, *keys, 1);
    } else if (kind == "clipboard.copy") {
        add(stats.copies, 1);
    } else if (kind == "clipboard.paste") {
        add(stats.pastes, 1);
        if (const std::string* source = payloadString(event.payload, "source_app"))
            add(stats.copyPaste[AppPair{*source, std::string(app)}], 1);
    }
}

// Each total takes its amounts from one source only, spans or events, in the same order either way,
// so counting events before the spans are walked gives the same sums.
Stats StatsBuilder::finish(std::int64_t until) &&
{
    std::vector<ActivitySpan> spans;
    return std::move(*this).finish(until, spans);
}

Stats StatsBuilder::finish(std::int64_t until, std::vector<ActivitySpan>& spans) &&
{
    using core::add;
    Stats& stats = m_state->stats;
    HourClock& clock = m_state->clock;
    const auto hourEntry = [&](std::int64_t instant) -> HourStats& {
        return stats.hours[clock.hourOf(instant).start];
    };

    spans = std::move(m_state->spans).finish(until);
    const ActivitySpan* previous = nullptr;
    std::optional<Focus> run;
    std::string lastURL;
    std::optional<std::string> lastDomain;
    for (const ActivitySpan& span : spans) {
        const std::string_view app = appKey(span.appBundle);
        const std::int64_t length = span.end - span.start;
        add(stats.activeMs, length);
        add(stats.timePerApp, app, length);

        if (span.url) {
            // Adjacent spans often share their address; parse it once.
            if (!lastDomain || *span.url != lastURL) {
                lastURL = *span.url;
                lastDomain = domainOf(lastURL).value_or(std::string());
            }
            if (!lastDomain->empty())
                add(stats.timePerDomain, *lastDomain, length);
        }

        for (std::int64_t t = span.start; t < span.end;) {
            const HourClock::Interval& hour = clock.hourOf(t);
            const std::int64_t stop = std::min(hour.end, span.end);
            add(stats.hours[hour.start].activeMs, stop - t);
            t = stop;
        }

        const bool adjacent = previous && previous->end == span.start;
        const bool sameApp = previous && previous->appBundle == span.appBundle;
        if (adjacent && sameApp && run) {
            add(run->ms, length);
        } else {
            if (run && run->ms >= Stats::focusMinimumMs)
                stats.focusStretches.push_back(*run);
            run = Focus{std::string(app), span.start, length};
        }
        if (run->ms > (stats.longestFocus ? stats.longestFocus->ms : 0))
            stats.longestFocus = *run;

        if (adjacent && !sameApp) {
            add(stats.switches, 1);
            add(stats.transitions[AppPair{std::string(appKey(previous->appBundle)), std::string(app)}], 1);
            add(hourEntry(span.start).switches, 1);
        }
        previous = &span;
    }
    if (run && run->ms >= Stats::focusMinimumMs)
        stats.focusStretches.push_back(*run);
    std::stable_sort(stats.focusStretches.begin(), stats.focusStretches.end(), [](const Focus& a, const Focus& b) {
        return a.ms != b.ms ? a.ms > b.ms : a.start < b.start;
    });

    return std::move(stats);
}

Stats computeStats(const std::vector<Event>& events, std::int64_t until, const icu::Calendar& calendar)
{
    StatsBuilder builder(calendar);
    for (const Event& event : events)
        builder.add(event);
    return std::move(builder).finish(until);
}

Stats computeStats(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t until,
    const icu::Calendar& calendar)
{
    StatsBuilder builder(calendar);
    store.forEachEvent(from, to, Stats::payloadKinds, [&](const Event& event) { builder.add(event); });
    return std::move(builder).finish(until);
}

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/Event.h"
#include "TessellonCore/EventStore.h"

#include <unicode/uversion.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tessellon::core {

// A (from, to) pair of application keys.
struct AppPair {
    std::string from;
    std::string to;

    friend bool operator==(const AppPair&, const AppPair&) = default;
};

} // namespace tessellon::core

template <>
struct std::hash<tessellon::core::AppPair> {
    std::size_t operator()(const tessellon::core::AppPair& pair) const noexcept
    {
        const std::size_t from = std::hash<std::string>{}(pair.from);
        return from ^ (std::hash<std::string>{}(pair.to) + 0x9e3779b97f4a7c15ULL + (from << 6) + (from >> 2));
    }
};

namespace tessellon::core {

struct HourStats {
    std::int64_t activeMs = 0;
    std::int64_t keystrokes = 0;
    std::int64_t clicks = 0;
    std::int64_t switches = 0;

    friend bool operator==(const HourStats&, const HourStats&) = default;
};

// A run of adjacent spans of one application.
struct Focus {
    std::string app;
    std::int64_t start = 0; // start of the run's first span, ms since 1970
    std::int64_t ms = 0;

    friend bool operator==(const Focus&, const Focus&) = default;
};

// What the recorded events of a period add up to. Activity is counted per application key: the
// bundle identifier, or `privateApp` when an event or span has none.
struct Stats {
    using Counts = std::map<std::string, std::int64_t, std::less<>>;
    using PairCounts = std::unordered_map<AppPair, std::int64_t>;

    static constexpr std::string_view privateApp = "private";
    static constexpr std::int64_t focusMinimumMs = 300000;
    // The kinds whose payloads the statistics and the spans read; ask the store for these only.
    static const std::unordered_set<Event::Kind> payloadKinds;

    std::int64_t activeMs = 0;
    Counts timePerApp;
    Counts timePerDomain;
    std::int64_t switches = 0;
    PairCounts transitions;
    std::int64_t keystrokes = 0;
    std::int64_t deletes = 0;
    std::int64_t typingMs = 0;
    Counts keystrokesPerApp;
    std::int64_t clicks = 0;
    Counts clicksPerApp;
    std::int64_t scrollMs = 0;
    Counts shortcuts;
    std::int64_t copies = 0;
    std::int64_t pastes = 0;
    PairCounts copyPaste;
    std::map<std::int64_t, HourStats> hours; // keyed by the calendar hour's start, ms since 1970
    std::optional<Focus> longestFocus;
    std::vector<Focus> focusStretches; // runs of at least focusMinimumMs, longest first

    friend bool operator==(const Stats&, const Stats&) = default;
};

inline const std::unordered_set<Event::Kind> Stats::payloadKinds{
    Event::Kind::inputTyping, Event::Kind::inputScroll, Event::Kind::inputShortcut, Event::Kind::clipboardPaste,
    Event::Kind::idleStart};

// Condenses `events` (in the store's order) into one Stats. Time comes from the spans up to `until`;
// counts come from every event. Hours are those of the calendar's time zone.
Stats computeStats(const std::vector<Event>& events, std::int64_t until, const icu::Calendar& calendar);

// The same over the stored events with from <= ts < to, read one at a time. Throws StoreError.
Stats computeStats(EventStore& store, std::int64_t from, std::int64_t to, std::int64_t until,
    const icu::Calendar& calendar);

// The same from events given one at a time, in the store's order: counts are added as they come,
// and only the spans are kept until the end. The calendar must outlive the builder.
class StatsBuilder {
public:
    explicit StatsBuilder(const icu::Calendar& calendar);
    StatsBuilder(StatsBuilder&&) noexcept;
    StatsBuilder& operator=(StatsBuilder&&) noexcept;
    ~StatsBuilder();

    void add(const Event& event);
    Stats finish(std::int64_t until) &&;
    // The same, handing out the spans the statistics were made of: those deriveSpans() gives.
    Stats finish(std::int64_t until, std::vector<ActivitySpan>& spans) &&;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#include "TessellonCore/Timeline.h"

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/LocalTimeFormat.h"
#include "TessellonCore/Stats.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace tessellon::core {

namespace {

constexpr std::int64_t shortestLineMs = 5000;
constexpr std::int64_t shortestAbsenceMs = 60000;
constexpr std::size_t summaryLines = 15;

std::string twoDigits(std::int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

std::string duration(std::int64_t ms)
{
    const std::int64_t s = ms / 1000;
    if (ms < 60000)
        return std::to_string(s) + "s";
    if (ms < 3600000)
        return std::to_string(s / 60) + "m" + twoDigits(s % 60) + "s";
    return std::to_string(s / 3600) + "h" + twoDigits((s % 3600) / 60) + "m";
}

std::string padLeft(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

// The day's bounds and hours in the default calendar.
class DayClock {
public:
    explicit DayClock(std::int64_t day)
        : m_day(day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar.reset(icu::Calendar::createInstance(status));
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("calendar: ") + u_errorName(status));
        m_calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        m_calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        m_calendar->setTime(static_cast<UDate>(day), status);
        m_calendar->add(UCAL_DATE, 1, status);
        m_end = static_cast<std::int64_t>(m_calendar->getTime(status));
    }

    std::int64_t end() const { return m_end; }

    // The day's own clock time `hour`:00:00; past 23 the end of the day.
    std::int64_t at(int hour)
    {
        if (hour > 23)
            return m_end;
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(static_cast<UDate>(m_day), status);
        m_calendar->set(UCAL_HOUR_OF_DAY, std::max(hour, 0));
        m_calendar->set(UCAL_MINUTE, 0);
        m_calendar->set(UCAL_SECOND, 0);
        m_calendar->set(UCAL_MILLISECOND, 0);
        return static_cast<std::int64_t>(m_calendar->getTime(status));
    }

private:
    std::unique_ptr<icu::Calendar> m_calendar;
    std::int64_t m_day;
    std::int64_t m_end = 0;
};

struct Entry {
    std::vector<const ActivitySpan*> spans;
    std::int64_t gap = 0;
    bool away = false;
};

std::string_view displayName(const std::optional<std::string>& bundle, const AppNames& names)
{
    if (!bundle)
        return "Private";
    const auto found = names.find(*bundle);
    return found == names.end() ? std::string_view(*bundle) : std::string_view(found->second);
}

// The window titles an entry spent most time in, with their times when there are several.
std::string titlesOf(const Entry& entry, std::string_view name)
{
    std::vector<std::pair<std::string, std::int64_t>> totals;
    for (const ActivitySpan* span : entry.spans) {
        if (!span->window)
            continue;
        std::string title = Graphemes::cut(windowTitle(*span->window, name), 80, "\u2026");
        if (title.empty())
            continue;
        const auto found = std::find_if(totals.begin(), totals.end(), [&](const auto& item) { return item.first == title; });
        if (found == totals.end())
            totals.emplace_back(std::move(title), span->end - span->start);
        else
            found->second += span->end - span->start;
    }
    if (totals.empty())
        return {};
    if (totals.size() == 1)
        return " \u2014 " + totals.front().first;
    std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text = " \u2014 ";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, totals.size()); ++i) {
        if (i > 0)
            text += " \u00b7 ";
        text += totals[i].first + " (" + duration(totals[i].second) + ")";
    }
    if (totals.size() > 3)
        text += " \u00b7 +" + std::to_string(totals.size() - 3) + " more";
    return text;
}

std::string render(std::vector<ActivitySpan> spans, const AppNames& names, DayClock& clock, std::int64_t day,
    std::optional<HourRange> hours)
{
    if (hours) {
        const std::int64_t from = clock.at(hours->lower);
        const std::int64_t to = clock.at(hours->upper);
        std::erase_if(spans, [&](const ActivitySpan& span) { return span.end <= from || span.start >= to; });
    }

    std::vector<std::string> lines;
    std::string heading = "# Timeline " + LocalTimeFormat("yyyy-MM-dd").format(day);
    if (hours)
        heading += " " + twoDigits(hours->lower) + ":00\u2013" + twoDigits(hours->upper) + ":00";
    lines.push_back(std::move(heading));
    lines.emplace_back();

    std::vector<Entry> entries;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const ActivitySpan& span = spans[i];
        const std::int64_t gap = i == 0 ? 0 : span.start - spans[i - 1].end;
        const bool brief = span.end - span.start < shortestLineMs;
        const bool absence = gap >= shortestAbsenceMs;
        if (brief && !absence)
            continue;
        if (brief)
            entries.push_back({{}, gap, true});
        else if (absence)
            entries.push_back({{&span}, gap, true});
        else if (!entries.empty() && !entries.back().spans.empty()
            && entries.back().spans.back()->appBundle == span.appBundle)
            entries.back().spans.push_back(&span);
        else
            entries.push_back({{&span}, gap, false});
    }

    const LocalTimeFormat timeOfDay("HH:mm:ss");
    for (const Entry& entry : entries) {
        if (entry.away)
            lines.push_back("          \u2014 away " + duration(entry.gap) + " \u2014");
        if (entry.spans.empty())
            continue;
        const ActivitySpan& first = *entry.spans.front();
        const ActivitySpan& last = *entry.spans.back();
        const std::string_view name = displayName(first.appBundle, names);
        std::string line = timeOfDay.format(first.start);
        line.append("  ").append(padLeft(duration(last.end - first.start), 7)).append("  ").append(name);
        line.append(titlesOf(entry, name));
        lines.push_back(std::move(line));
    }

    // Spans of different applications that share a display name add up under it.
    std::unordered_map<std::string_view, std::int64_t> totals;
    std::int64_t active = 0;
    for (const ActivitySpan& span : spans) {
        totals[displayName(span.appBundle, names)] += span.end - span.start;
        active += span.end - span.start;
    }
    std::vector<std::pair<std::string_view, std::int64_t>> ranked(totals.begin(), totals.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    lines.emplace_back();
    lines.emplace_back("## Summary");
    lines.emplace_back();
    lines.push_back("Active: " + duration(active));
    lines.emplace_back();
    for (std::size_t i = 0; i < std::min(summaryLines, ranked.size()); ++i)
        lines.push_back(padLeft(duration(ranked[i].second), 8) + "  " + std::string(ranked[i].first));

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.push_back('\n');
        text += lines[i];
    }
    return text;
}

} // namespace

std::string renderTimeline(const std::vector<Event>& events, const AppNames& names, std::int64_t day,
    std::optional<HourRange> hours, std::int64_t now)
{
    DayClock clock(day);
    return render(deriveSpans(events, std::min(now, clock.end())), names, clock, day, hours);
}

std::string renderTimeline(EventStore& store, std::int64_t day, std::optional<HourRange> hours)
{
    DayClock clock(day);
    // The day's events are scanned one at a time; only the spans they make are kept.
    SpanBuilder spans;
    store.forEachEvent(day, clock.end(), Stats::payloadKinds, [&](const Event& event) { spans.add(event); });
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return render(std::move(spans).finish(std::min(now, clock.end())), store.appNames(), clock, day, hours);
}

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#include "IslandSpec/NextMeeting.h"

#include "IslandSpec/Regex.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>
#include <tuple>

namespace tessellon::spec {

namespace {

constexpr std::int64_t minuteMs = 60 * 1000;
// How long a meeting that has begun still counts as soon.
constexpr std::int64_t soonAfterStartMs = 300 * 1000;
// An upcoming meeting is soon below this many minutes.
constexpr std::int64_t soonMinutes = 11;

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Video-meeting links of the services people join from a calendar entry: Zoom, Google Meet, Teams
// for work and for personal use, Webex, FaceTime links and Whereby. HTTPS only, case as written.
// A link ends with its line and at a backslash, which no address holds and which begins an escape
// of text read as written ("…\nDial-in"); the stop that ends a sentence is not part of it.
std::optional<std::string> joinLink(const std::string& text)
{
    static const Regex pattern = Regex::program("https://[A-Za-z0-9.-]*"
                                                "(?:zoom\\.us/(?:j|my|w)/"
                                                "|meet\\.google\\.com/"
                                                "|teams\\.microsoft\\.com/l/meetup-join/"
                                                "|teams\\.live\\.com/meet/"
                                                "|webex\\.com/"
                                                "|facetime\\.apple\\.com/join"
                                                "|whereby\\.com/)"
                                                "[^\\s<>\"')\\\\]*");
    const auto found = pattern.matches(text);
    if (found.empty())
        return std::nullopt;
    std::string link = text.substr(found.front().whole.begin, found.front().whole.end - found.front().whole.begin);
    while (!link.empty() && std::string_view(".,;:!?").find(link.back()) != std::string_view::npos)
        link.pop_back();
    return link;
}

std::optional<std::string> firstJoinLink(const CalendarEvent& event)
{
    for (const auto* source : {&event.url, &event.location, &event.notes}) {
        if (!*source)
            continue;
        if (auto link = joinLink(**source))
            return link;
    }
    return std::nullopt;
}

// Made per call: the user may change the locale or the time zone while the program runs.
std::unique_ptr<icu::DateFormat> shortTimeFormat()
{
    return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
}

std::string formatTime(const icu::DateFormat* format, std::int64_t ms)
{
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    return utf8(text);
}

// Minutes until the start, rounded up; for a meeting that has begun, minus the whole minutes since.
std::int64_t minutesUntil(std::int64_t start, std::int64_t now)
{
    const auto diff = start - now;
    return diff >= 0 ? (diff + minuteMs - 1) / minuteMs : diff / minuteMs; // division truncates toward zero
}

std::string startsIn(bool begun, std::int64_t minutes)
{
    if (begun)
        return "now";
    if (minutes < 60)
        return "in " + std::to_string(minutes) + " min";
    const auto hours = std::to_string(minutes / 60);
    if (minutes % 60 == 0)
        return "in " + hours + "h";
    return "in " + hours + "h " + std::to_string(minutes % 60) + "m";
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view spaces = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

} // namespace

std::optional<core::JSONValue> nextMeeting(const std::vector<CalendarEvent>& events, std::int64_t now)
{
    const CalendarEvent* chosen = nullptr;
    // A meeting in progress ranks first, then the earlier start; among equals the first listed.
    const auto key = [now](const CalendarEvent& event) { return std::make_tuple(event.start > now, event.start); };
    for (const auto& event : events) {
        if (event.isAllDay || event.declined || event.end <= now)
            continue;
        if (!chosen || key(event) < key(*chosen))
            chosen = &event;
    }
    if (!chosen)
        return std::nullopt;

    const bool begun = chosen->start <= now;
    const auto minutes = minutesUntil(chosen->start, now);
    const auto format = shortTimeFormat();

    std::optional<core::JSONValue> result(std::in_place, core::JSONValue::Object{
        {"title", chosen->title},
        {"starts_in", startsIn(begun, minutes)},
        {"minutes", minutes},
        {"at", formatTime(format.get(), chosen->start)},
        {"ends", formatTime(format.get(), chosen->end)},
        {"soon", begun ? now - chosen->start <= soonAfterStartMs : minutes < soonMinutes},
    });
    auto& meeting = *result->object();
    const auto join = firstJoinLink(*chosen);
    if (join)
        meeting["join"] = *join;
    // A location that is only the join link, spaces around it or not, would show the link twice.
    if (chosen->location && !chosen->location->empty() && (!join || trimmed(*chosen->location) != *join))
        meeting["location"] = *chosen->location;
    if (chosen->color)
        meeting["color"] = *chosen->color;
    return result;
}

} // namespace tessellon::spec

// SPDX-License-Identifier: MIT
#include "TessellonCore/ActivitySpan.h"

#include "TessellonCore/PayloadValues.h"

#include <algorithm>
#include <string_view>

namespace tessellon::core {

namespace {

enum class Role { Other, Suspending, Resuming };

// Compares the kind text directly: cheaper than hashing it into two sets for every event.
Role roleOf(const Event::Kind& kind)
{
    const std::string_view text = kind.rawValue;
    if (text == "idle.start" || text == "system.sleep" || text == "screen.lock" || text == "recorder.pause"
        || text == "recorder.stop")
        return Role::Suspending;
    if (text == "idle.end" || text == "system.wake" || text == "screen.unlock" || text == "recorder.resume"
        || text == "recorder.start")
        return Role::Resuming;
    return Role::Other;
}

std::int64_t cutTime(const Event& event)
{
    if (event.kind.rawValue != "idle.start")
        return event.ts;
    std::int64_t cut = event.ts;
    if (const auto idle = payloadInteger(event.payload, "idle_ms"); idle && __builtin_sub_overflow(event.ts, *idle, &cut))
        cut = event.ts;
    return cut;
}

bool sameContext(const ActivitySpan& span, const Event& event)
{
    return span.appBundle == event.appBundle && span.window == event.window && span.url == event.url;
}

} // namespace

std::vector<ActivitySpan> deriveSpans(const std::vector<Event>& events, std::int64_t until)
{
    std::vector<ActivitySpan> spans;
    std::optional<ActivitySpan> open;
    bool suspended = false;
    std::int64_t previousTs = 0;
    bool first = true;

    const auto close = [&](std::int64_t end) {
        open->end = std::max(open->start, end);
        spans.push_back(std::move(*open));
        open.reset();
    };

    for (const Event& event : events) {
        const Role role = roleOf(event.kind);
        const bool restart = event.kind.rawValue == "recorder.start" && !first;
        const std::int64_t ts = event.ts;
        const std::int64_t before = previousTs;
        previousTs = ts;
        first = false;

        if (restart && open)
            close(before);
        if (role == Role::Suspending) {
            if (open)
                close(cutTime(event));
            suspended = true;
            continue;
        }
        if (role != Role::Resuming && suspended)
            continue;
        suspended = false;
        if (open && sameContext(*open, event))
            continue;
        // A browser reports its address a moment after the application came to the front.
        std::int64_t sinceStart = 0;
        if (open && event.kind.rawValue == "browser.url" && open->appBundle == event.appBundle
            && !__builtin_sub_overflow(ts, open->start, &sinceStart) && sinceStart <= 999) {
            open->window = event.window;
            open->url = event.url;
            continue;
        }
        if (open)
            close(ts);
        open = ActivitySpan{ts, ts, event.appBundle, event.window, event.url};
    }
    if (open)
        close(until);
    return spans;
}

} // namespace tessellon::core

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

void SpanBuilder::close(std::int64_t end)
{
    m_open->end = std::max(m_open->start, end);
    m_total += m_open->end - m_open->start;
    if (m_keep)
        m_spans.push_back(std::move(*m_open));
    m_open.reset();
}

void SpanBuilder::add(const Event& event)
{
    const Role role = roleOf(event.kind);
    const bool restart = event.kind.rawValue == "recorder.start" && !m_first;
    const std::int64_t ts = event.ts;
    const std::int64_t before = m_previousTs;
    m_previousTs = ts;
    m_first = false;

    if (restart && m_open)
        close(before);
    // A private window's events carry no application; neither does time with nothing in front,
    // which belongs to no application at all. An activation without one is nothing coming to the
    // front, also after a private application.
    if (event.kind.rawValue == "private.active")
        m_private = true;
    else if (event.appBundle || event.kind.rawValue == "recorder.start" || event.kind.rawValue == "app.activate")
        m_private = false;
    if (role == Role::Suspending) {
        if (m_open)
            close(cutTime(event));
        m_suspended = true;
        return;
    }
    if (role != Role::Resuming && m_suspended)
        return;
    m_suspended = false;
    if (!event.appBundle && !m_private) {
        if (m_open)
            close(ts);
        return;
    }
    if (m_open && sameContext(*m_open, event))
        return;
    // A browser reports its address a moment after the application came to the front.
    std::int64_t sinceStart = 0;
    if (m_open && event.kind.rawValue == "browser.url" && m_open->appBundle == event.appBundle
        && !__builtin_sub_overflow(ts, m_open->start, &sinceStart) && sinceStart <= 999) {
        m_open->window = event.window;
        m_open->url = event.url;
        return;
    }
    if (m_open)
        close(ts);
    m_open = ActivitySpan{ts, ts, optionalString(event.appBundle), optionalString(event.window), optionalString(event.url)};
}

std::vector<ActivitySpan> SpanBuilder::finish(std::int64_t until) &&
{
    if (m_open)
        close(until);
    return std::move(m_spans);
}

std::int64_t SpanBuilder::total(std::int64_t until) &&
{
    if (m_open)
        close(until);
    return m_total;
}

std::vector<ActivitySpan> deriveSpans(const std::vector<Event>& events, std::int64_t until)
{
    SpanBuilder builder;
    for (const Event& event : events)
        builder.add(event);
    return std::move(builder).finish(until);
}

} // namespace tessellon::core

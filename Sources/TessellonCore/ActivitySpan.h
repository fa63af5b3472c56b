// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::core {

// A stretch of time during which one application, window title and address were in front while the
// user was present and the recorder ran. A private application's stretches have no application,
// window or address; time with nothing in front is no stretch.
struct ActivitySpan {
    std::int64_t start = 0; // ms since 1970
    std::int64_t end = 0;   // never before start
    std::optional<std::string> appBundle;
    std::optional<std::string> window;
    std::optional<std::string> url;

    friend bool operator==(const ActivitySpan&, const ActivitySpan&) = default;
};

// Spans from events given one at a time, in the store's order, so that a long stretch of events
// need not be held at once. Needs the payloads of "idle.start" events.
class SpanBuilder {
public:
    SpanBuilder() = default;
    // A builder that keeps only the spans' total length, for a day's active time.
    struct TotalOnly {};
    explicit SpanBuilder(TotalOnly) : m_keep(false) {}

    void add(const Event& event);
    // The spans in the order they closed; a span still open closes at `until`. Empty for a
    // TotalOnly builder.
    std::vector<ActivitySpan> finish(std::int64_t until) &&;
    // The sum of the spans' lengths, a span still open closing at `until`.
    std::int64_t total(std::int64_t until) &&;

private:
    void close(std::int64_t end);

    bool m_keep = true;
    std::int64_t m_total = 0;
    std::vector<ActivitySpan> m_spans;
    std::optional<ActivitySpan> m_open;
    bool m_suspended = false;
    bool m_private = false; // the last application in front was a private one
    std::int64_t m_previousTs = 0;
    bool m_first = true;
};

// The spans of `events` (in the store's order, walked as given), in the order they closed. A span
// still open after the last event closes at `until`. Needs the payloads of "idle.start" events.
std::vector<ActivitySpan> deriveSpans(const std::vector<Event>& events, std::int64_t until);

} // namespace tessellon::core

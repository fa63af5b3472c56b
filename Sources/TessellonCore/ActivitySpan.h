// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::core {

// A stretch of time during which one application, window title and address were in front while the
// user was present and the recorder ran.
struct ActivitySpan {
    std::int64_t start = 0; // ms since 1970
    std::int64_t end = 0;   // never before start
    std::optional<std::string> appBundle;
    std::optional<std::string> window;
    std::optional<std::string> url;

    friend bool operator==(const ActivitySpan&, const ActivitySpan&) = default;
};

// The spans of `events` (in the store's order, walked as given), in the order they closed. A span
// still open after the last event closes at `until`. Needs the payloads of "idle.start" events.
std::vector<ActivitySpan> deriveSpans(const std::vector<Event>& events, std::int64_t until);

} // namespace tessellon::core

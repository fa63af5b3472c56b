// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivitySpan.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::stats {

// One bar of the sessions timeline: spans of one lane that follow each other within a second.
struct TimelineBlock {
    std::string lane;   // a bundle identifier, the private bucket "private", or "other"
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<std::string> window; // the title of its first span

    friend bool operator==(const TimelineBlock&, const TimelineBlock&) = default;
};

inline constexpr const char* otherLane = "other";

// The spans (in time order) laid into lanes: a span's lane is its application ("private" without
// one) when `lanes` holds it, else "other". A span that starts at most 999 ms after the end of the
// last block of its lane (blocks of other lanes in between do not matter) extends that block;
// any other opens a new one. No span is dropped. Blocks come in the order they were opened.
std::vector<TimelineBlock> timelineBlocks(const std::vector<core::ActivitySpan>& spans,
    const std::set<std::string, std::less<>>& lanes);

} // namespace tessellon::stats

// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TimelineBlocks.h"

#include "TessellonCore/Stats.h"

#include <map>
#include <string_view>

namespace tessellon::stats {

std::vector<TimelineBlock> timelineBlocks(const std::vector<core::ActivitySpan>& spans,
    const std::set<std::string, std::less<>>& lanes)
{
    // Walks the spans with `open` called for each span that opens a block (with its lane) and
    // `extend` for each that extends the last block of its lane (with that block's index).
    const auto walk = [&spans, &lanes](auto&& open, auto&& extend) {
        // Each lane's last block and its end: the backward search of the list, without the walk.
        struct Last {
            std::size_t block;
            std::int64_t end;
        };
        std::map<std::string_view, Last, std::less<>> lastOfLane;
        std::size_t count = 0;
        for (const core::ActivitySpan& span : spans) {
            const std::string_view app = span.appBundle ? std::string_view(*span.appBundle) : core::Stats::privateApp;
            const auto named = lanes.find(app);
            const std::string_view lane = named != lanes.end() ? std::string_view(*named) : std::string_view(otherLane);
            const auto last = lastOfLane.find(lane);
            std::int64_t gap = 0;
            if (last != lastOfLane.end() && !__builtin_sub_overflow(span.start, last->second.end, &gap) && gap <= 999) {
                last->second.end = span.end;
                extend(last->second.block, span);
                continue;
            }
            lastOfLane.insert_or_assign(lane, Last{count, span.end});
            open(lane, span);
            ++count;
        }
        return count;
    };
    // Counted first, so a day of thousands of blocks is laid into memory once and never moved.
    std::vector<TimelineBlock> blocks;
    blocks.reserve(walk([](std::string_view, const core::ActivitySpan&) {}, [](std::size_t, const core::ActivitySpan&) {}));
    walk([&blocks](std::string_view lane, const core::ActivitySpan& span) { blocks.push_back({std::string(lane), span.start, span.end, span.window}); },
        [&blocks](std::size_t block, const core::ActivitySpan& span) { blocks[block].end = span.end; });
    return blocks;
}

} // namespace tessellon::stats

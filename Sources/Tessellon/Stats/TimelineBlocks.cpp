// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TimelineBlocks.h"

#include "TessellonCore/Stats.h"

#include <string_view>
#include <vector>

namespace tessellon::stats {

std::vector<TimelineBlock> timelineBlocks(const std::vector<core::ActivitySpan>& spans,
    const std::set<std::string, std::less<>>& lanes)
{
    // Each lane's last block and its end, in a flat list looked up for every span: a handful of
    // lanes, where a tree costs a day of thousands of spans a good part of a millisecond.
    struct Lane {
        std::string_view name;
        bool opened = false;
        std::size_t block = 0;
        std::int64_t end = 0;
    };
    std::vector<Lane> named;
    named.reserve(lanes.size() + 1);
    for (const std::string& lane : lanes)
        named.push_back({lane});
    std::size_t other = 0;
    while (other < named.size() && named[other].name != otherLane)
        ++other;
    if (other == named.size())
        named.push_back({otherLane});
    // Walks the spans with `open` called for each span that opens a block (with its lane) and
    // `extend` for each that extends the last block of its lane (with that block's index).
    const auto walk = [&spans, &named, other](auto&& open, auto&& extend) {
        for (Lane& lane : named)
            lane.opened = false;
        std::size_t count = 0;
        for (const core::ActivitySpan& span : spans) {
            const std::string_view app = span.appBundle ? std::string_view(*span.appBundle) : core::Stats::privateApp;
            std::size_t index = 0;
            while (index < named.size() && (index == other || named[index].name != app))
                ++index;
            Lane& lane = named[index < named.size() ? index : other];
            std::int64_t gap = 0;
            if (lane.opened && !__builtin_sub_overflow(span.start, lane.end, &gap) && gap <= 999) {
                lane.end = span.end;
                extend(lane.block, span);
                continue;
            }
            lane = Lane{lane.name, true, count, span.end};
            open(lane.name, span);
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

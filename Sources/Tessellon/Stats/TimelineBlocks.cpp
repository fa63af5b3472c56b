// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TimelineBlocks.h"

#include "TessellonCore/Stats.h"

#include <map>
#include <string_view>

namespace tessellon::stats {

std::vector<TimelineBlock> timelineBlocks(const std::vector<core::ActivitySpan>& spans,
    const std::set<std::string, std::less<>>& lanes)
{
    std::vector<TimelineBlock> blocks;
    // The index of each lane's last block: the backward search of the list, without the walk.
    std::map<std::string, std::size_t, std::less<>> lastOfLane;
    for (const core::ActivitySpan& span : spans) {
        const std::string_view app = span.appBundle ? std::string_view(*span.appBundle) : core::Stats::privateApp;
        const std::string_view lane = lanes.count(app) ? app : std::string_view(otherLane);
        const auto last = lastOfLane.find(lane);
        std::int64_t gap = 0;
        if (last != lastOfLane.end() && !__builtin_sub_overflow(span.start, blocks[last->second].end, &gap) && gap <= 999) {
            blocks[last->second].end = span.end;
            continue;
        }
        // A lane's name is copied once into the map, not once per block.
        if (last != lastOfLane.end())
            last->second = blocks.size();
        else
            lastOfLane.emplace(std::string(lane), blocks.size());
        blocks.push_back({std::string(lane), span.start, span.end, span.window});
    }
    return blocks;
}

} // namespace tessellon::stats

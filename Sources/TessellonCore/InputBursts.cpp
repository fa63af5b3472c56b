// SPDX-License-Identifier: MIT
#include "TessellonCore/InputBursts.h"

namespace tessellon::core {

namespace {

// `now - end > gap` without overflowing on extreme clock values.
bool silentTooLong(std::int64_t now, std::int64_t end, std::int64_t gap)
{
    if (now <= end)
        return false;
    const auto silence = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(end);
    return gap < 0 || silence > static_cast<std::uint64_t>(gap);
}

} // namespace

std::vector<InputBursts::Burst> InputBursts::expire(std::int64_t now)
{
    std::vector<Burst> closed;
    if (typing && silentTooLong(now, typing->end, gapMs)) {
        closed.emplace_back(*typing);
        typing.reset();
    }
    if (scrolling && silentTooLong(now, scrolling->end, gapMs)) {
        closed.emplace_back(*scrolling);
        scrolling.reset();
    }
    return closed;
}

std::vector<InputBursts::Burst> InputBursts::key(std::int64_t at, bool isDelete)
{
    auto closed = expire(at);
    if (typing) {
        typing->keystrokes += 1;
        typing->deletes += isDelete ? 1 : 0;
        typing->end = at;
    } else {
        typing = Typing{at, at, 1, isDelete ? 1 : 0};
    }
    return closed;
}

std::vector<InputBursts::Burst> InputBursts::scroll(std::int64_t at, std::int64_t dy)
{
    auto closed = expire(at);
    if (scrolling) {
        scrolling->dy += dy;
        scrolling->end = at;
    } else {
        scrolling = Scroll{at, at, dy};
    }
    return closed;
}

std::vector<InputBursts::Burst> InputBursts::finishAll()
{
    std::vector<Burst> closed;
    if (typing)
        closed.emplace_back(*typing);
    if (scrolling)
        closed.emplace_back(*scrolling);
    typing.reset();
    scrolling.reset();
    return closed;
}

} // namespace tessellon::core

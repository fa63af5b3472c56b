// SPDX-License-Identifier: MIT
#include "TessellonCore/IslandScreen.h"

#include <algorithm>

namespace tessellon::core::IslandScreen {

// A negative width or height extends the frame the other way, as in the platform's rectangles.
double Rect::minX() const { return std::min(x, x + width); }
double Rect::maxX() const { return std::max(x, x + width); }
double Rect::minY() const { return std::min(y, y + height); }
double Rect::maxY() const { return std::max(y, y + height); }

bool operator==(const Choice& a, const Choice& b)
{
    return a.kind == b.kind && (a.kind != Choice::Kind::display || a.id == b.id);
}

namespace {

const Display* firstWhere(const std::vector<Display>& displays, const std::function<bool(const Display&)>& test)
{
    const auto found = std::find_if(displays.begin(), displays.end(), test);
    return found == displays.end() ? nullptr : &*found;
}

// Both vertical edges belong to the display, only the left horizontal one does, so a pointer on the
// seam between side-by-side displays lands on exactly one of them.
bool holds(const Rect& frame, Point pointer)
{
    return frame.minX() <= pointer.x && pointer.x < frame.maxX() && frame.minY() <= pointer.y
        && pointer.y <= frame.maxY();
}

} // namespace

std::optional<Display> pick(const Choice& choice, const std::vector<Display>& displays, Point pointer)
{
    const Display* mainDisplay = firstWhere(displays, [](const Display& d) { return d.isMain; });
    const Display* notched = firstWhere(displays, [](const Display& d) { return d.hasNotch; });
    const Display* fallback = notched ? notched : mainDisplay;

    const Display* chosen = nullptr;
    switch (choice.kind) {
    case Choice::Kind::builtIn:
        chosen = fallback;
        break;
    case Choice::Kind::main:
        chosen = mainDisplay;
        break;
    case Choice::Kind::cursor:
        chosen = firstWhere(displays, [pointer](const Display& d) { return holds(d.frame, pointer); });
        if (!chosen)
            chosen = mainDisplay;
        break;
    case Choice::Kind::display:
        chosen = firstWhere(displays, [&choice](const Display& d) { return d.id == choice.id; });
        if (!chosen)
            chosen = fallback;
        break;
    }
    if (!chosen)
        return std::nullopt;
    return *chosen;
}

} // namespace tessellon::core::IslandScreen

std::size_t std::hash<tessellon::core::IslandScreen::Choice>::operator()(
    const tessellon::core::IslandScreen::Choice& choice) const noexcept
{
    using Kind = tessellon::core::IslandScreen::Choice::Kind;
    const auto kindHash = std::hash<int>{}(static_cast<int>(choice.kind));
    if (choice.kind != Kind::display)
        return kindHash;
    return kindHash ^ (std::hash<std::string>{}(choice.id) + 0x9e3779b97f4a7c15ULL + (kindHash << 6) + (kindHash >> 2));
}

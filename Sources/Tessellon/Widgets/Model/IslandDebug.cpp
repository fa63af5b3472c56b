// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/IslandDebug.h"

#include "Platform/Defaults.h"

#include <algorithm>
#include <cmath>

namespace tessellon::app {

const std::array<IslandDebug::Switch, 4> IslandDebug::keys{{
    {&IslandDebug::red, "debug.red", "Red Island"},
    {&IslandDebug::windowBounds, "debug.windowBounds", "Show Window Bounds"},
    {&IslandDebug::mouseArea, "debug.mouseArea", "Show Mouse Area"},
    {&IslandDebug::keepOpen, "debug.keepOpen", "Keep Open"},
}};

IslandDebug IslandDebug::load(const platform::Defaults& defaults)
{
    IslandDebug debug;
    for (const Switch& entry : keys)
        debug.*entry.field = defaults.boolValue(QString::fromLatin1(entry.key), false);
    const double slowdown = defaults.number(QString::fromLatin1(slowdownKey), 0);
    // NaN would make every animation time NaN; it reads as no slowdown.
    debug.slowdown = std::isfinite(slowdown) ? std::max(slowdown, 1.0) : 1.0;
    return debug;
}

void IslandDebug::save(platform::Defaults& defaults) const
{
    for (const Switch& entry : keys)
        defaults.setBool(QString::fromLatin1(entry.key), this->*entry.field);
    defaults.setNumber(QString::fromLatin1(slowdownKey), slowdown);
}

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "Platform/Screens.h"

#include <algorithm>

namespace tessellon::platform {

std::optional<Display> Screens::primary() const
{
    const auto all = displays();
    if (all.isEmpty())
        return std::nullopt;
    const auto marked = std::find_if(all.begin(), all.end(), [](const Display& d) { return d.isPrimary; });
    return marked != all.end() ? *marked : all.first();
}

std::optional<Display> Screens::displayUnderPointer() const
{
    const auto point = pointerPosition();
    if (!point)
        return std::nullopt;
    for (const auto& display : displays()) {
        if (display.frame.contains(*point))
            return display;
    }
    return std::nullopt;
}

int Screens::topPanelHeight(const Display& display)
{
    return std::max(display.workArea.top() - display.frame.top(), minimumTopPanelHeight);
}

} // namespace tessellon::platform

#include "moc_Screens.cpp"

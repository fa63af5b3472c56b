// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeScreens.h"

#include <algorithm>

namespace tessellon::platform {

std::optional<QPoint> FakeScreens::pointerPosition() const
{
    return m_supported ? m_pointer : std::nullopt;
}

void FakeScreens::setDisplays(QList<Display> displays)
{
    std::stable_partition(displays.begin(), displays.end(), [](const Display& d) { return d.isPrimary; });
    if (displays == m_displays)
        return;
    m_displays = std::move(displays);
    emit changed();
}

} // namespace tessellon::platform

#include "moc_FakeScreens.cpp"

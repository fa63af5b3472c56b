// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeIdleTime.h"

namespace tessellon::platform {

std::optional<double> FakeIdleTime::secondsSinceLastInput() const
{
    if (!m_supported)
        return std::nullopt;
    return m_idle;
}

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#include "Platform/ClickCounter.h"

#include <cstdlib>

namespace tessellon::platform {

ClickCounter::ClickCounter(int intervalMs, int distance)
    : m_intervalMs(intervalMs)
    , m_distance(distance)
{
}

int ClickCounter::press(int button, std::int64_t timeMs, QPoint position)
{
    const std::int64_t elapsed = timeMs - m_time;
    const bool continues = m_count > 0 && button == m_button && elapsed >= 0 && elapsed <= m_intervalMs
        && std::abs(position.x() - m_position.x()) <= m_distance && std::abs(position.y() - m_position.y()) <= m_distance;
    m_count = continues ? m_count + 1 : 1;
    m_button = button;
    m_time = timeMs;
    m_position = position;
    return m_count;
}

} // namespace tessellon::platform

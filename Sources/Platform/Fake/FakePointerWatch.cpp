// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakePointerWatch.h"

namespace tessellon::platform {

bool FakePointerWatch::start(Callback callback)
{
    if (!m_supported || !callback)
        return false;
    m_callback = std::move(callback);
    return true;
}

void FakePointerWatch::report(PointerEvent event)
{
    event.position = m_position;
    if (m_callback)
        m_callback(event);
}

void FakePointerWatch::move(QPoint point)
{
    if (point == m_position)
        return;
    m_position = point;
    report({});
}

void FakePointerWatch::press(int button, qint64 timeMs)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::press;
    event.button = button;
    event.clickCount = m_clicks.press(button, timeMs, m_position);
    event.time = timeMs;
    report(event);
}

void FakePointerWatch::scroll(double x, double y)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::scroll;
    event.scrollX = x;
    event.scrollY = y;
    report(event);
}

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#include "Platform/X11/X11PointerWatch.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11Input.h"
#include "Platform/X11/X11Settings.h"

#include <xcb/xinput.h>

#include <algorithm>

namespace tessellon::platform::x11 {

namespace {

// No releases: nothing needs them, and a click would wake the thread twice.
constexpr std::uint32_t rawMask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;

} // namespace

X11PointerWatch::X11PointerWatch(std::shared_ptr<X11SharedConnection> pointers)
    : m_shared(pointers ? std::move(pointers) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    m_opcode = m_shared->rawInput();
    m_supported = m_opcode.has_value();
}

X11PointerWatch::~X11PointerWatch()
{
    stop();
}

bool X11PointerWatch::isSupported() const
{
    return m_supported;
}

bool X11PointerWatch::start(Callback callback)
{
    if (!m_supported || !callback)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_callback = std::move(callback);
    }
    if (m_running)
        return true;
    const auto settings = parseXSettingsIntegers(readXSettings(*m_x));
    if (auto time = settings.find("Net/DoubleClickTime"); time != settings.end() && time->second > 0)
        m_clicks.setInterval(time->second);
    if (auto distance = settings.find("Net/DoubleClickDistance"); distance != settings.end() && distance->second >= 0)
        m_clicks.setDistance(distance->second);
    const auto xtest = xtestDevices(*m_x);
    m_xtest.assign(xtest.begin(), xtest.end());
    auto pointer = adopt(xcb_query_pointer_reply(m_x->get(), xcb_query_pointer(m_x->get(), m_x->root()), nullptr));
    if (pointer)
        m_position = QPoint(pointer->root_x, pointer->root_y);
    m_handler = m_shared->addHandler([this](xcb_generic_event_t* event) { handle(event); });
    m_shared->setRawInputMask(m_handler, rawMask);
    m_running = true;
    return true;
}

void X11PointerWatch::stop()
{
    if (!m_running)
        return;
    // Nothing is read while nobody listens.
    m_shared->removeHandler(m_handler);
    m_handler = 0;
    m_running = false;
    std::lock_guard lock(m_mutex);
    m_callback = nullptr;
}

PointerEvent X11PointerWatch::decodeButton(int button, std::uint32_t serverTime, QPoint position, ClickCounter& clicks)
{
    PointerEvent pointer;
    pointer.position = position;
    if (button >= 4 && button <= 7) {
        // Wheel steps come as presses of buttons 4 to 7.
        pointer.kind = PointerEvent::Kind::scroll;
        pointer.scrollY = button == 4 ? -1 : button == 5 ? 1 : 0;
        pointer.scrollX = button == 6 ? -1 : button == 7 ? 1 : 0;
        return pointer;
    }
    pointer.kind = PointerEvent::Kind::press;
    pointer.button = button;
    pointer.clickCount = clicks.press(button, serverTime, position);
    return pointer;
}

void X11PointerWatch::handle(void* rawEvent)
{
    auto* event = static_cast<xcb_generic_event_t*>(rawEvent);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != *m_opcode)
        return;
    auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
    PointerEvent pointer;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_MOTION: {
        // Raw events carry no position; the watches on this connection ask once for all of them.
        const auto position = m_shared->pointerPosition();
        if (!position || *position == m_position)
            return;
        m_position = *position;
        pointer.kind = PointerEvent::Kind::move;
        pointer.time = nowMs();
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS: {
        const qint64 heard = nowMs();
        // A warped pointer (xdotool, a window manager) moves without raw motion: a press asks.
        if (raw->detail < 4) {
            if (const auto position = m_shared->pointerPosition())
                m_position = *position;
        }
        pointer = decodeButton(int(raw->detail), raw->time, m_position, m_clicks);
        pointer.time = heard;
        break;
    }
    default:
        return;
    }
    pointer.isSynthetic = std::find(m_xtest.begin(), m_xtest.end(), raw->sourceid) != m_xtest.end();
    pointer.serverTime = raw->time;
    pointer.position = m_position;
    std::lock_guard lock(m_mutex);
    if (m_callback)
        m_callback(pointer);
}

} // namespace tessellon::platform::x11

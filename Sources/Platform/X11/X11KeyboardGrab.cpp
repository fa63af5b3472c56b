// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyboardGrab.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"

namespace tessellon::platform::x11 {

X11KeyboardGrab::X11KeyboardGrab(std::shared_ptr<X11SharedConnection> shared)
    : m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    if (!m_x->isOpen())
        return;
    // Override-redirect, so the window manager never maps or manages it.
    m_window = xcb_generate_id(m_x->get());
    const std::uint32_t values[] = {1};
    xcb_create_window(m_x->get(), 0, m_window, m_x->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_flush(m_x->get());
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    if (m_x->isOpen() && m_window) {
        xcb_destroy_window(m_x->get(), m_window);
        xcb_flush(m_x->get());
    }
}

bool X11KeyboardGrab::heldByAnother()
{
    if (!m_x->isOpen() || !m_window)
        return false;
    // The server tells a grab held by another client before it looks at the window, and refuses
    // an unmapped window before it would grab.
    const auto cookie = xcb_grab_keyboard(m_x->get(), 0, m_window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto reply = adopt(xcb_grab_keyboard_reply(m_x->get(), cookie, nullptr));
    if (!reply)
        return false;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        // Not expected of a window that is not viewable; never left held.
        xcb_ungrab_keyboard(m_x->get(), XCB_CURRENT_TIME);
        xcb_flush(m_x->get());
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

} // namespace tessellon::platform::x11

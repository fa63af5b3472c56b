// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyboardGrab.h"

#include "Platform/X11/X11Connection.h"

namespace tessellon::platform::x11 {

X11KeyboardGrab::X11KeyboardGrab()
    : m_x(std::make_unique<X11Connection>())
{
}

X11KeyboardGrab::~X11KeyboardGrab() = default;

bool X11KeyboardGrab::heldByAnother()
{
    if (!m_x->isOpen())
        return false;
    // Synchronous keyboard mode: the server queues key events until the grab ends, then hands
    // them on as if it never happened.
    const auto cookie = xcb_grab_keyboard(m_x->get(), 0, m_x->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    const auto reply = adopt(xcb_grab_keyboard_reply(m_x->get(), cookie, nullptr));
    if (!reply)
        return false;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(m_x->get(), XCB_CURRENT_TIME);
        xcb_flush(m_x->get());
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#include "Platform/X11/X11QtRootProperties.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>

namespace tessellon::platform::x11 {

X11QtRootProperties::X11QtRootProperties(std::shared_ptr<X11SharedConnection> shared)
    : m_shared(std::move(shared))
{
}

X11QtRootProperties::~X11QtRootProperties()
{
    if (m_narrowed) {
        if (xcb_connection_t* qt = qtConnection()) {
            auto attributes = adopt(xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, m_root), nullptr));
            if (attributes) {
                const std::uint32_t mask[] = {attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE};
                xcb_change_window_attributes(qt, m_root, XCB_CW_EVENT_MASK, mask);
            }
            xcb_destroy_window(qt, m_receiver);
            // Qt hears the root's changes again before anything here stops.
            adopt(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        }
    }
    if (m_handler)
        m_shared->removeHandler(*m_handler);
}

xcb_connection_t* X11QtRootProperties::qtConnection() const
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void X11QtRootProperties::start()
{
    if (m_started)
        return;
    m_started = true;
    xcb_connection_t* qt = qtConnection();
    X11Connection& x = m_shared->x();
    if (!qt || !x.isOpen())
        return;
    m_root = x.root();
    // _QT_GET_TIMESTAMP is the name later Qt versions give the server-time property.
    x.internAtoms({"_NET_WORKAREA", "_NET_SUPPORTED", "CLIP_TEMPORARY", "_QT_GET_TIMESTAMP"});
    m_forwarded = {x.atom("_NET_WORKAREA"), x.atom("_NET_SUPPORTED"), x.atom("CLIP_TEMPORARY"), x.atom("_QT_GET_TIMESTAMP")};

    m_receiver = xcb_generate_id(qt);
    xcb_create_window(qt, XCB_COPY_FROM_PARENT, m_receiver, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    // The reply also tells that the receiver exists before anything is sent to it.
    auto attributes = adopt(xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, m_root), nullptr));
    if (!attributes || !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        xcb_destroy_window(qt, m_receiver);
        xcb_flush(qt);
        return;
    }

    m_shared->startEvents();
    m_handler = m_shared->addHandler(
        [this](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == m_root && forwards(notify->atom))
                forward(*notify);
        },
        XCB_EVENT_MASK_PROPERTY_CHANGE);
    // The shared connection hears every change from here on; Qt stops hearing them only after.
    x.sync();

    const std::uint32_t narrowed[] = {attributes->your_event_mask & ~std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE)};
    xcb_change_window_attributes(qt, m_root, XCB_CW_EVENT_MASK, narrowed);
    // Narrowed for any change made once this returns.
    adopt(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    m_narrowed = true;
}

bool X11QtRootProperties::forwards(xcb_atom_t atom) const
{
    return atom != XCB_NONE && std::find(m_forwarded.begin(), m_forwarded.end(), atom) != m_forwarded.end();
}

void X11QtRootProperties::forward(const xcb_property_notify_event_t& notify)
{
    char event[32] = {};
    std::memcpy(event, &notify, sizeof notify);
    reinterpret_cast<xcb_property_notify_event_t*>(event)->response_type = XCB_PROPERTY_NOTIFY;
    // No event mask: the event goes to the client that made the window, Qt's connection.
    xcb_send_event(m_shared->x().get(), 0, m_receiver, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(m_shared->x().get());
}

} // namespace tessellon::platform::x11

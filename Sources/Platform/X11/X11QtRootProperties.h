// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/X11/X11SharedConnection.h"

#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <optional>

namespace tessellon::platform::x11 {

// Qt's own connection selects every property change of the root window, and the window manager
// rewrites root properties at every click and every switch (the stacking list, the front window):
// each woke Qt's event thread and the GUI thread for an event Qt drops. The shared connection
// hears them anyway, so Qt's root selection goes without them, and the shared connection's thread
// hands Qt the few it acts on: the work area (its screens' available geometry), the window
// manager's supported list, and the property Qt changes itself to learn the server's time, whose
// notice Qt waits for.
//
// A notice is handed over as a sent event to a window Qt's connection made, so it reaches Qt's
// connection alone; Qt reads such an event as its own (it looks at the root and the atom only).
class X11QtRootProperties {
public:
    explicit X11QtRootProperties(std::shared_ptr<X11SharedConnection> shared);
    // Gives Qt its selection back, then stops forwarding.
    ~X11QtRootProperties();
    X11QtRootProperties(const X11QtRootProperties&) = delete;
    X11QtRootProperties& operator=(const X11QtRootProperties&) = delete;

    // Main thread, once the application object exists. Starts the shared connection's event thread
    // if it has not started (Qt's wait for the server's time depends on it), listens, and only then
    // narrows Qt's selection, so no change falls between the two. Nothing happens off X11.
    void start();

private:
    bool forwards(xcb_atom_t atom) const;
    void forward(const xcb_property_notify_event_t& notify);
    xcb_connection_t* qtConnection() const;

    std::shared_ptr<X11SharedConnection> m_shared;
    // Set before the handler is added and constant after, so the event thread reads them freely.
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_receiver = XCB_NONE; // made by Qt's connection
    std::array<xcb_atom_t, 4> m_forwarded{};
    std::optional<X11SharedConnection::HandlerId> m_handler;
    bool m_started = false;
    bool m_narrowed = false;
};

} // namespace tessellon::platform::x11

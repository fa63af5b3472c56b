// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QString>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11Connection;

// The application behind a window that is not one of its windows on screen (an unmapped helper
// such as a selection owner).
struct ClientApplication {
    QString id;      // as the window tracker names the application; empty when nothing names one
    qint64 pid = 0;  // the process that id was found for; 0 when unknown
};

// The local client's process in an answer to a client-ids question asked with the local-pid
// mask: 0 when the server can't tell (a client from another machine).
qint64 takeLocalClientPid(X11Connection& x, xcb_res_query_client_ids_cookie_t cookie);

// The process of the client that made `window`: the server's own word (X-Resource) where the
// server has it (0 for a client from another machine), else the window's _NET_WM_PID; 0 when
// neither tells. A few round trips, any thread.
qint64 clientPid(X11Connection& x, xcb_window_t window);

// The first process, from the client's own up through its parents, that has a managed window
// (_NET_CLIENT_LIST), with that window's application as the window tracker resolves it: the
// application whose window the user copied in, even when its helper window names nothing or a
// windowless child (xclip under a terminal) did the work. When no process up the line has a
// window: the helper window's own hints. A few round trips, any thread.
ClientApplication clientApplication(X11Connection& x, xcb_window_t window, const ApplicationIds& ids);

// The parent of a process; 0 when it is gone or has none.
qint64 parentProcess(qint64 pid);

} // namespace tessellon::platform::x11

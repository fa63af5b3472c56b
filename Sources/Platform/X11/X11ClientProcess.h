// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QString>

#include <cstdint>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11Connection;

// The application behind a window that is not one of its windows on screen (an unmapped helper
// such as a selection owner).
struct ClientApplication {
    // As the window tracker names the application; empty when it cannot be told: nothing names
    // one, or the process the server saw connect has ended or its number is another's by now.
    QString id;
    qint64 pid = 0;  // the process that id was found for; 0 when unknown
    // Its window is private by its process (see WindowInfo::privateBrowsing).
    bool privateBrowsing = false;
};

// The local client's process in an answer to a client-ids question asked with the local-pid
// mask: 0 when the server can't tell (a client from another machine).
qint64 takeLocalClientPid(X11Connection& x, xcb_res_query_client_ids_cookie_t cookie);

// Whether a program (an executable's file name, any case) carries other programs' display
// connections, so that a window its process holds was drawn by a program that is not here.
bool isRelayProgram(const QString& program);
// Whether the process runs one, by itself or as an interpreter's script. `executable`: its file
// name when read already. Reads /proc; any thread.
bool runsRelay(qint64 pid, const QString& executable = {});

// Whether a window's WM_CLIENT_MACHINE names this machine (or nothing): a program on another
// machine reached this display through a relay, whatever the relay is called.
bool isThisMachine(const QString& machine);

// The process of the client that made `window`: the server's own word (X-Resource) where the
// server has it (0 for a client from another machine, one whose connection a relay program
// carries, or whose window says its program runs on another machine), else the window's
// _NET_WM_PID; 0 when neither tells. A few round trips, any thread.
qint64 clientPid(X11Connection& x, xcb_window_t window);

// The first process, from the client's own up through its parents, that has a managed window
// (_NET_CLIENT_LIST), with that window's application as the window tracker resolves it: the
// application whose window the user copied in, even when its helper window names nothing or a
// windowless child (xclip under a terminal) did the work. When the client's own process has a
// window that names nothing: the helper window's own hints. When no process up the line has a
// window: no application, whatever the process's program or its helper window say (the source
// can't be told). Without a process here: the helper window's own hints. A process on the way up that has a display connection
// of its own but no listed window yet ends the search with no application: it may be a private
// one whose window is still being mapped. A process that started after `noticedTicks` (clock
// ticks after boot, as /proc/PID/stat counts them; 0: not checked) cannot have connected before
// the window was noticed: its number was reused, and it is taken as ended. A few round trips, any
// thread.
ClientApplication clientApplication(X11Connection& x, xcb_window_t window, const ApplicationIds& ids, std::uint64_t noticedTicks = 0);

// Now, in clock ticks after boot, as /proc/PID/stat counts a process's start.
std::uint64_t bootTicksNow();

// The parent of a process; 0 when it is gone or has none.
qint64 parentProcess(qint64 pid);

} // namespace tessellon::platform::x11

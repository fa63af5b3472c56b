// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QString>

#include <cstdint>
#include <optional>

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
// A window's WM_CLIENT_MACHINE from its property's reply (asked for with any type): empty when
// unset; a value that is set but is no text of 8-bit units names a machine that is not this one.
QString clientMachine(X11Connection& x, const xcb_get_property_reply_t* reply);

// Who drew a window, by what the server and /proc tell of its client.
struct WindowClient {
    // The process here that drew it; 0 when none here did (a client from another machine, or one
    // whose connection another process carries).
    qint64 pid = 0;
    // The other local process the window's _NET_WM_PID names, judged too where it can be read;
    // 0 when none.
    qint64 claimed = 0;
    // The window shows another display (a nested server, a viewer of another machine's screen):
    // it may show anything, and is never pictured or read.
    bool showsDisplay = false;
};

// The one rule for a window's client. `serverPid`: the local client's process as X-Resource tells
// it (none when the server can't tell); `claimedPid`: the window's _NET_WM_PID (0 when unset);
// `machine`: its WM_CLIENT_MACHINE. A client is carried (no process here drew its window) when
// its window says it runs on another machine; when the server tells of no local process; when
// its process carries display connections by its program's name (ssh, socat, xpra…) or by what
// it does: it, or the process it was forked from running the same program, listens on a
// display's address (a socket below /tmp/.X11-unix, TCP ports 6000-6099) and the window names
// another process. A window that names another local process as its own (not the same process
// numbered in a namespace of its own) is judged by both. A client that listens on a display's
// address itself and names no other process, or a nested server's or remote screen viewer's
// program, or one connected to a remote screen (VNC's ports 5900-5999, RDP's 3389), shows
// another display.
// Reads /proc only (never a program's files); any thread.
WindowClient judgeClient(std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine);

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

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ApplicationIds.h"
#include "Platform/WindowTracker.h"

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;
class X11WindowIdentities;

// What the windows say about themselves, read with every request sent before the first reply is
// awaited. A window that is gone yields an entry with only its id. With `identities`, a window's
// application id is resolved again only when its process or hints changed.
std::vector<WindowInfo> readWindowInfos(X11Connection& x, const std::vector<xcb_window_t>& windows, const ApplicationIds& ids,
    X11WindowIdentities* identities = nullptr);

// The first window of these (front-most first) that shows and whose frame holds the point, read
// whole; the others only as far as where they are.
std::optional<WindowInfo> readWindowAt(X11Connection& x, const std::vector<xcb_window_t>& windows, QPoint point,
    const ApplicationIds& ids, X11WindowIdentities* identities = nullptr);

// Where a client window sits: the top-level window it shows in (a child of the root: the window
// manager's frame, or the client itself) and its parent.
struct WindowPlacement {
    xcb_window_t topLevel = XCB_NONE;
    xcb_window_t client = XCB_NONE;
    xcb_window_t parent = XCB_NONE;
};

// In one round trip: the top-level window at the point (set in `topLevel`, XCB_NONE when none),
// and the client of `guess` read whole, given when the top-level there is the guess's, the client
// still sits under the same parent, shows and its frame holds the point. None otherwise.
std::optional<WindowInfo> readWindowAtGuess(X11Connection& x, QPoint point, const WindowPlacement* guess, xcb_window_t& topLevel,
    const ApplicationIds& ids, X11WindowIdentities* identities = nullptr);

// Where a client sits now (a round trip per level); none when it is gone.
std::optional<WindowPlacement> readWindowPlacement(X11Connection& x, xcb_window_t client);

// The hints for application ids of one window (a few round trips).
WindowHints readWindowHints(X11Connection& x, xcb_window_t window);

// A text property's value from its reply, decoded as its type says; empty when unset or not text
// of 8-bit units.
QString propertyText(X11Connection& x, const xcb_get_property_reply_t* reply);

} // namespace tessellon::platform::x11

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

// The hints for application ids of one window (a few round trips).
WindowHints readWindowHints(X11Connection& x, xcb_window_t window);

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11IdleTime.h"
#include "Platform/X11/X11KeyTap.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Platform/X11/X11WindowTracker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

// Under Wayland every facility says so instead of answering with nothing.
TEST(X11Capabilities, WaylandSessionReportsEveryFacilityUnsupported)
{
    REQUIRE_X_SESSION();
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    const ApplicationIds ids(QStringList{});
    const std::pair<const char*, std::function<bool()>> facilities[] = {
        {"screens", [] { x11::X11Screens s; return s.isSupported() || !s.displays().isEmpty(); }},
        {"windows", [&] { x11::X11WindowTracker t(ids); return t.isSupported() || !t.windows().isEmpty(); }},
        {"keys", [] {
             x11::X11KeyTap t;
             return t.isSupported() || t.grab(*tessellon::spec::KeyCombo::parse("ctrl+k")) != GrabResult::unsupported;
         }},
        {"pointer", [] { x11::X11PointerWatch w; return w.isSupported() || w.start([](const PointerEvent&) {}); }},
        {"clipboard", [&] { x11::X11Clipboard c(ids); return c.isSupported() || c.setText(QStringLiteral("x")); }},
        {"synthetic input", [] { x11::X11SyntheticInput i; return i.isSupported() || i.typeText(QStringLiteral("x")); }},
        {"capture", [] { x11::X11ScreenCapture c; return c.isSupported() || c.captureRegion(QRect(0, 0, 10, 10), false); }},
        {"idle", [] { x11::X11IdleTime i; return i.isSupported() || i.secondsSinceLastInput().has_value(); }},
    };
    for (const auto& [name, supported] : facilities)
        EXPECT_FALSE(supported()) << name;
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace

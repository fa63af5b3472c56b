// SPDX-License-Identifier: MIT
// A window that belongs to another (a dialog transient for it, one of its group) is private with
// it: another program's dialog (a desktop portal's file chooser naming a private page) as much as a
// program's own.
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowInfo.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <optional>
#include <string>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace tied_windows {

void setTransientFor(x11::X11Connection& x, std::uint32_t window, std::uint32_t owner)
{
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_flush(x.get());
}

void setGroup(x11::X11Connection& x, std::uint32_t window, std::uint32_t leader)
{
    constexpr std::uint32_t inputHint = 1, windowGroupHint = 1u << 6;
    const std::uint32_t hints[9] = {inputHint | windowGroupHint, 1, 0, 0, 0, 0, 0, 0, leader};
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(x.get());
}

void clearTies(x11::X11Connection& x, std::uint32_t window)
{
    xcb_delete_property(x.get(), window, XCB_ATOM_WM_TRANSIENT_FOR);
    setGroup(x, window, XCB_NONE);
}

bool privateNow(x11::X11Connection& x, std::uint32_t window, const ApplicationIds& ids)
{
    return x11::readWindowInfos(x, {window}, ids).front().privateBrowsing;
}

// Another program's window (a terminal) is made the dialog of windows of this one, in turn.
TEST(X11TiedWindows, ADialogIsPrivateWithTheWindowItBelongsTo)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    const std::string title = "file chooser " + std::to_string(::getpid());
    XSession::instance().launch({"xterm", "-T", title, "-e", "sleep", "600"});
    std::string found;
    ASSERT_TRUE(waitFor([&] {
        found = XSession::instance().read({"xdotool", "search", "--name", "^" + title + "$"});
        return !found.empty();
    }, std::chrono::seconds(20)));
    const auto dialog = std::uint32_t(std::stoul(found));

    x11::X11Connection x;
    ASSERT_TRUE(x.isOpen());
    const ApplicationIds ids(QStringList{});
    TestWindows windows;
    const auto plain = windows.open("Notes - Editor", "editor", QRect(20, 20, 200, 120));
    const auto marked = windows.open("Kontostand (Incognito)", "editor", QRect(40, 40, 200, 120));
    // A Chromium's window: only its accessibility tree tells its mode, which this program can't read.
    const auto browser = windows.open("Kontostand - Chromium", "chromium", QRect(60, 60, 200, 120));
    const auto chained = windows.open("Save - Editor", "editor", QRect(80, 80, 200, 120));
    setTransientFor(x, chained, marked);
    const auto closed = windows.open("Closed - Editor", "editor", QRect(100, 100, 200, 120));
    windows.close(closed);

    EXPECT_FALSE(privateNow(x, dialog, ids)) << "a terminal of its own";
    struct Case {
        const char* what;
        std::uint32_t owner;
        bool group;
        bool isPrivate;
    };
    const Case cases[] = {
        {"transient for a normal window", plain, false, false},
        {"transient for a window marked private", marked, false, true},
        {"transient for a browser's window whose mode it can't read", browser, false, true},
        {"transient for a dialog of a private window", chained, false, true},
        {"transient for a window that is gone", closed, false, true},
        {"in the group of a normal window", plain, true, false},
        {"in the group of a window marked private", marked, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearTies(x, dialog);
        if (c.group)
            setGroup(x, dialog, c.owner);
        else
            setTransientFor(x, dialog, c.owner);
        EXPECT_EQ(privateNow(x, dialog, ids), c.isPrivate);
    }
    clearTies(x, dialog);
    EXPECT_FALSE(privateNow(x, dialog, ids)) << "untied again";

    // This program's own dialog of its Chromium-named window is left to the program's own rule (a
    // browser's windows are judged with their tree); of its private window it is private.
    const auto own = windows.open("Save File", "editor", QRect(120, 120, 200, 120));
    setTransientFor(x, own, browser);
    EXPECT_FALSE(privateNow(x, own, ids));
    setTransientFor(x, own, marked);
    EXPECT_TRUE(privateNow(x, own, ids));
}

} // namespace tied_windows

// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/X11/X11PanelWindows.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

// The root's children, bottom to top.
std::vector<xcb_window_t> stacking(xcb_connection_t* c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return order;
}

// The root's child that holds the window (its frame when a window manager framed it).
xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window)
{
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE)
            return window;
        window = parent;
    }
}

bool isAbove(xcb_connection_t* c, xcb_window_t upper, xcb_window_t lower)
{
    const auto order = stacking(c);
    const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// Whether the connection hears the restacks of every top-level window (each one a wake-up).
bool hearsRestacks(x11::X11SharedConnection& shared)
{
    xcb_connection_t* c = shared.x().get();
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, shared.x().root()), nullptr);
    const bool hears = attributes && (attributes->your_event_mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    std::free(attributes);
    return hears;
}

struct CoverCase {
    const char* name;
    bool compositor;
};

// A kept window (the island) follows its own visibility: without a compositor, a switch or a click
// that restacks windows far from it wakes nothing; once something covers it, a managed window of
// another program sends it up again (right above that window), a menu does not; a compositor
// makes every window look uncovered, so while one runs every restack is heard as before.
TEST(X11PanelWindows, AKeptWindowRisesOverManagedWindowsThatCoverItAndHearsRestacksOnlyWhileCoveredOrComposited)
{
    application();
    REQUIRE_X_SESSION("xcompmgr");
    const CoverCase cases[] = {{"no compositor", false}, {"a compositor runs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t compositor = -1;
        if (c.compositor) {
            const std::string program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).toStdString();
            compositor = spawnProcess({program}, {}, -1, -1, -1);
        }
        const auto endCompositor = qScopeGuard([&] {
            if (compositor > 0) {
                ::kill(compositor, SIGTERM);
                ::waitpid(compositor, nullptr, 0);
            }
        });
        auto shared = std::make_shared<x11::X11SharedConnection>();
        x11::X11PanelWindows panels(shared);
        ASSERT_TRUE(waitFor([&] { return panels.hasCompositor() == c.compositor; }));
        xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(probe));

        TestWindows ours, others;
        const auto managed = others.open("under the island", "ProbeClass", QRect(0, 0, 1920, 1080));
        const auto island = ours.openSolid(QRect(100, 0, 400, 40), 0x000000, false);
        panels.keepAbove(island);
        EXPECT_TRUE(waitFor([&] { return hearsRestacks(*shared) == c.compositor; })) << "at rest";

        // Another program's menu covers it, and stays above it.
        const auto menu = others.openSolid(QRect(0, 0, 300, 100), 0x969696, false);
        EXPECT_TRUE(waitFor([&] { return hearsRestacks(*shared); })) << "covered";

        // Something lowers the island under the managed window: it rises right above that window.
        const std::uint32_t below[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(probe, island, XCB_CONFIG_WINDOW_STACK_MODE, below);
        xcb_flush(probe);
        const auto frame = topLevel(probe, managed);
        if (!c.compositor) {
            EXPECT_TRUE(waitFor([&] { return isAbove(probe, island, frame); })) << "risen over the managed window";
        }
        EXPECT_TRUE(isAbove(probe, menu, island)) << "the menu stays above";

        others.close(menu);
        if (!c.compositor) {
            EXPECT_TRUE(waitFor([&] { return !hearsRestacks(*shared); })) << "uncovered again";
        }
        others.close(managed);
        ours.close(island);
        xcb_disconnect(probe);
    }
}

} // namespace

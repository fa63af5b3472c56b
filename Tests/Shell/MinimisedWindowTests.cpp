// SPDX-License-Identifier: MIT
// The application's windows on a private X server with openbox: a window the user minimised comes
// back by every way the application is asked to show it.
#include "DelegateFixture.h"
#include "PlatformX11/XSession.h"
#include "Tessellon/App/StatusItem.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QAction>
#include <QMenu>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::XSession;

// The X server's own view of a client window, as the window manager leaves it.
class WindowState {
public:
    WindowState()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const char name[] = "WM_STATE";
        if (auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr)) {
            m_wmState = reply->atom;
            std::free(reply);
        }
    }
    ~WindowState() { xcb_disconnect(m_connection); }

    // Mapped and in the normal state: on screen.
    bool shown(const QWidget& window) const { return state(window) == normalState && viewable(window); }
    // Iconic: minimised by the window manager.
    bool iconic(const QWidget& window) const { return state(window) == iconicState; }

private:
    static constexpr std::uint32_t normalState = 1;
    static constexpr std::uint32_t iconicState = 3;

    std::uint32_t state(const QWidget& window) const
    {
        const auto id = static_cast<xcb_window_t>(window.winId());
        auto* reply = xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, id, m_wmState, m_wmState, 0, 2), nullptr);
        std::uint32_t value = 0;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    bool viewable(const QWidget& window) const
    {
        const auto id = static_cast<xcb_window_t>(window.winId());
        auto* reply = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
};

// The session and its GUI application come before the fixture's parts.
struct SessionFirst {
    SessionFirst() { XSession::instance(); }
};

class MinimisedWindow : public SessionFirst, public DelegateTest {
protected:
    void SetUp() override
    {
        if (const auto& reason = XSession::instance().unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
    }

    static bool waitUntil(const std::function<bool()>& done)
    {
        return tessellon::testing::waitFor(done, std::chrono::seconds(10));
    }

    // On screen, in front and active, as the user sees a window that was brought forward.
    bool inFront(const QWidget& window) const { return x.shown(window) && !window.isMinimized() && window.isActiveWindow(); }

    // Minimises `window` the way the window's own key does, and waits for the window manager.
    void minimise(QWidget& window)
    {
        // Once it is active and has settled, as a user's window has: an activation still on its
        // way would bring it back at once.
        ASSERT_TRUE(waitUntil([&] { return inFront(window); })) << "the window is not in front to begin with";
        tessellon::testing::waitFor([] { return false; }, std::chrono::milliseconds(300));
        ASSERT_TRUE(inFront(window));
        window.showMinimized();
        ASSERT_TRUE(waitUntil([&] { return x.iconic(window); })) << "the window manager did not minimise the window";
    }

    WindowState x;
};

TEST_F(MinimisedWindow, EveryWayOfShowingTheMainWindowRestoresIt)
{
    auto* first = firstInstance();
    ASSERT_TRUE(first);
    delegate->showWindow();
    ASSERT_NE(delegate->mainWindow(), nullptr);
    QWidget& window = *delegate->mainWindow();

    const struct {
        const char* way;
        std::function<void()> ask;
    } ways[] = {
        {"the tray's Open Tessellon…", [&] {
             QMenu& menu = delegate->statusItem()->menu();
             emit menu.aboutToShow();
             menu.actions().value(0)->trigger();
         }},
        {"tessellon again", [&] { first->launchAgain({}); }},
        {"tessellon --show privacy", [&] { first->launchAgain({QStringLiteral("--show"), QStringLiteral("privacy")}); }},
        {"a tessellon:// address", [&] { first->launchAgain({QStringLiteral("tessellon://general")}); }},
        {"the island", [&] { delegate->islandPanel()->model().openApp(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        minimise(window);
        way.ask();
        EXPECT_TRUE(waitUntil([&] { return inFront(window); }));
    }
}

TEST_F(MinimisedWindow, TheFeedbackFormComesBackToo)
{
    auto* first = firstInstance();
    ASSERT_TRUE(first);
    first->launchAgain({QStringLiteral("tessellon://feedback")});
    ASSERT_NE(delegate->feedbackWindow(), nullptr);
    QWidget& feedback = *delegate->feedbackWindow();
    minimise(feedback);
    first->launchAgain({QStringLiteral("tessellon://feedback")}); // the same form: brought forward
    EXPECT_TRUE(waitUntil([&] { return inFront(feedback); }));
}

} // namespace
} // namespace tessellon::app::testing

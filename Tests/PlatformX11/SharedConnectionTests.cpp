// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11DesktopPicture.h"
#include "Platform/X11/X11IdleTime.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11PanelWindows.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Platform/X11/X11WindowTracker.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

QString frontTitle(const x11::X11WindowTracker& tracker)
{
    const auto front = tracker.frontWindow();
    return front ? front->title : QString();
}

void activate(std::uint32_t window)
{
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
}

// What another facility on the connection may do to the root window's events.
struct RootEventsCase {
    const char* name;
    // Done with the shared connection and a window of the test's; returns what must live on.
    std::function<std::shared_ptr<void>(const std::shared_ptr<x11::X11SharedConnection>&, std::uint32_t)> act;
};

// The root window's event mask is one per connection: a facility that asks for other events
// there, or stops asking, must not take the tracker's away.
TEST(X11SharedConnection, EachFacilityKeepsTheRootEventsItAskedForWhateverTheOthersDo)
{
    application();
    REQUIRE_X_SESSION("xdotool");
    const RootEventsCase cases[] = {
        {"panels keep a window above (structure events)",
            [](const auto& shared, std::uint32_t window) {
                auto panels = std::make_shared<x11::X11PanelWindows>(shared);
                panels->keepAbove(window);
                return std::shared_ptr<void>(panels);
            }},
        {"the desktop picture watches, then stops",
            [](const auto& shared, std::uint32_t) {
                auto picture = std::make_shared<x11::X11DesktopPicture>(QString(), shared);
                picture->setWatching(true);
                picture->setWatching(false);
                return std::shared_ptr<void>(picture);
            }},
        {"the screens go away",
            [](const auto& shared, std::uint32_t) {
                std::make_unique<x11::X11Screens>(shared).reset();
                return std::shared_ptr<void>();
            }},
        {"another handler stops asking for any",
            [](const auto& shared, std::uint32_t) {
                const auto id = shared->addHandler([](xcb_generic_event_t*) {}, XCB_EVENT_MASK_PROPERTY_CHANGE);
                shared->setRootMask(id, 0);
                return std::shared_ptr<void>(nullptr, [shared, id](void*) { shared->removeHandler(id); });
            }},
    };
    const ApplicationIds ids(QStringList{});
    TestWindows windows;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shared = std::make_shared<x11::X11SharedConnection>();
        x11::X11WindowTracker tracker(ids, shared);
        const std::string prefix = "round " + std::to_string(++round);
        const auto first = windows.open(prefix + " first", "ProbeClass", QRect(100, 100, 300, 200));
        const auto second = windows.open(prefix + " second", "ProbeClass", QRect(150, 150, 300, 200));
        activate(first);
        ASSERT_TRUE(waitFor([&] { return frontTitle(tracker) == QString::fromStdString(prefix + " first"); }));

        const auto keep = c.act(shared, first);
        activate(second);
        EXPECT_TRUE(waitFor([&] { return frontTitle(tracker) == QString::fromStdString(prefix + " second"); }));
        activate(first);
        EXPECT_TRUE(waitFor([&] { return frontTitle(tracker) == QString::fromStdString(prefix + " first"); }));
        windows.close(first);
        windows.close(second);
    }
}

// The launch makes the facilities on a connection whose event thread starts once the island
// shows: a window switch in between reaches the tracker when the thread starts.
TEST(X11SharedConnection, ASwitchBeforeTheEventsStartIsHeardOnceTheyDo)
{
    application();
    REQUIRE_X_SESSION("xdotool");
    const ApplicationIds ids(QStringList{});
    TestWindows windows;
    const auto first = windows.open("launch first", "ProbeClass", QRect(100, 100, 300, 200));
    const auto second = windows.open("launch second", "ProbeClass", QRect(150, 150, 300, 200));
    // The window manager gives a new window the focus when it gets to it: once it has named the
    // second, the first named after it stays in front while the tracker reads it.
    activate(second);
    activate(first);
    auto shared = std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later);
    x11::X11WindowTracker tracker(ids, shared);
    EXPECT_EQ(frontTitle(tracker), QStringLiteral("launch first"));

    activate(second);
    QTest::qWait(200);
    EXPECT_EQ(frontTitle(tracker), QStringLiteral("launch first")) << "nothing is read before the events start";
    shared->startEvents();
    EXPECT_TRUE(waitFor([&] { return frontTitle(tracker) == QStringLiteral("launch second"); }));
    activate(first);
    EXPECT_TRUE(waitFor([&] { return frontTitle(tracker) == QStringLiteral("launch first"); }));
    windows.close(first);
    windows.close(second);
}

// The island and the recording each watch the pointer on one connection: the XInput selection
// is one per connection too, and the watch that stops must leave the other one hearing.
TEST(X11SharedConnection, APointerWatchThatStopsLeavesTheOtherOnTheConnectionHearing)
{
    application();
    REQUIRE_X_SESSION("xdotool");
    auto pointers = std::make_shared<x11::X11SharedConnection>();
    x11::X11PointerWatch island(pointers);
    x11::X11PointerWatch recording(pointers);
    ASSERT_TRUE(island.isSupported() && recording.isSupported());
    std::mutex mutex;
    std::vector<PointerEvent> heard[2];
    const auto listener = [&](int which) {
        return [&, which](const PointerEvent& event) {
            std::lock_guard lock(mutex);
            heard[which].push_back(event);
        };
    };
    const auto lastMoveTo = [&](int which, QPoint point) {
        std::lock_guard lock(mutex);
        return !heard[which].empty() && heard[which].back().kind == PointerEvent::Kind::move && heard[which].back().position == point;
    };
    const auto moveTo = [](QPoint point) {
        // The last step through the XTest pointer, which raw events report (a warp is not).
        XSession::instance().run({"xdotool", "mousemove", std::to_string(point.x() - 1), std::to_string(point.y())});
        XSession::instance().run({"xdotool", "mousemove_relative", "1", "0"});
    };
    ASSERT_TRUE(island.start(listener(0)));
    ASSERT_TRUE(recording.start(listener(1)));
    moveTo(QPoint(310, 320));
    EXPECT_TRUE(waitFor([&] { return lastMoveTo(0, QPoint(310, 320)) && lastMoveTo(1, QPoint(310, 320)); }));

    for (int round = 0; round < 2; ++round) {
        // Either one stops first; the other hears on.
        auto& stopping = round == 0 ? island : recording;
        const int hearing = round == 0 ? 1 : 0;
        stopping.stop();
        const QPoint point(400 + 20 * round, 330);
        moveTo(point);
        EXPECT_TRUE(waitFor([&] { return lastMoveTo(hearing, point); })) << "round " << round;
        XSession::instance().run({"xdotool", "click", "1"});
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return !heard[hearing].empty() && heard[hearing].back().kind == PointerEvent::Kind::press;
        })) << "round " << round;
        (round == 0 ? island : recording).start(listener(round == 0 ? 0 : 1));
    }
    island.stop();
    recording.stop();
}

// A facility's handler captures the facility: once removal returns, it must not run, even when it
// was running as removal began.
TEST(X11SharedConnection, AHandlerRemovedWhileRunningHasEndedWhenRemovalReturns)
{
    application();
    REQUIRE_X_SESSION();
    x11::X11SharedConnection shared;
    ASSERT_TRUE(shared.x().isOpen());
    const xcb_atom_t probe = shared.x().atom("_TESSELLON_TEST_PROBE");
    std::atomic<bool> running{false};
    std::atomic<int> calls{0};
    const auto id = shared.addHandler([&](xcb_generic_event_t* event) {
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || property->atom != probe)
            return;
        running = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        running = false;
    }, XCB_EVENT_MASK_PROPERTY_CHANGE);

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(other); });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto touch = [&] {
        const std::uint32_t value = 1;
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, root, probe, XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(other);
    };
    touch();
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    shared.removeHandler(id);
    EXPECT_FALSE(running.load());
    const int before = calls.load();
    touch();
    QTest::qWait(200);
    EXPECT_EQ(calls.load(), before);
    xcb_delete_property(other, root, probe);
    xcb_flush(other);
}

// Every facility on the shared connection, each from a thread of its own at once, while the
// focus moves and another client takes and gives back the keyboard: each answer stays its own.
TEST(X11SharedConnection, FacilitiesUsedFromTheirOwnThreadsAtOnceEachGetTheirOwnAnswers)
{
    application();
    REQUIRE_X_SESSION("xdotool");
    auto shared = std::make_shared<x11::X11SharedConnection>();
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, shared);
    x11::X11Screens screens(shared);
    x11::X11IdleTime idle(shared);
    x11::X11KeyboardGrab grab(shared);
    x11::X11SyntheticInput input(nullptr, shared);
    ASSERT_TRUE(tracker.isSupported() && screens.isSupported() && idle.isSupported() && input.isSupported());
    TestWindows windows;
    const auto left = windows.open("shared left", "ProbeClass", QRect(100, 100, 300, 200));
    const auto right = windows.open("shared right", "ProbeClass", QRect(500, 100, 300, 200));

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(other); });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;

    // 0: nobody holds the keyboard, 1: another client does; the grab thread checks its answers
    // only in a settled phase.
    std::atomic<int> phase{0};
    std::atomic<bool> settled{true};
    std::atomic<bool> stop{false};
    std::atomic<int> wrongGrab{0}, grabReadings{0}, wrongLists{0}, wrongIdle{0}, wrongPointer{0}, failedTyping{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            const bool settledBefore = settled.load();
            const int phaseBefore = phase.load();
            const bool held = grab.heldByAnother();
            if (settledBefore && settled.load() && phase.load() == phaseBefore) {
                ++grabReadings;
                wrongGrab += held != (phaseBefore == 1);
            }
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            bool both[2] = {false, false};
            for (const auto& window : tracker.windows()) {
                both[0] |= window.id == left && window.title == QLatin1String("shared left");
                both[1] |= window.id == right && window.title == QLatin1String("shared right");
            }
            wrongLists += !(both[0] && both[1]);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            wrongIdle += !idle.secondsSinceLastInput().has_value();
            wrongPointer += !screens.pointerPosition().has_value();
        }
    });
    threads.emplace_back([&] {
        // A character without a key remaps a spare keycode: mapping notices reach every client.
        for (int i = 0; i < 3 && !stop; ++i)
            failedTyping += !input.typeText(QStringLiteral("\u0151"));
    });

    for (int turn = 0; turn < 4; ++turn) {
        const bool toLeft = turn % 2 == 0;
        activate(toLeft ? left : right);
        EXPECT_TRUE(waitFor([&] { return frontTitle(tracker) == QLatin1String(toLeft ? "shared left" : "shared right"); }))
            << "turn " << turn;
        // Another client takes the keyboard in the middle turns.
        const bool hold = turn == 1 || turn == 2;
        settled = false;
        if (hold && phase == 0) {
            auto* reply = xcb_grab_keyboard_reply(other,
                xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
            EXPECT_TRUE(reply && reply->status == XCB_GRAB_STATUS_SUCCESS);
            std::free(reply);
        } else if (!hold && phase == 1) {
            xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
        }
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        phase = hold ? 1 : 0;
        settled = true;
        QTest::qWait(250);
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_flush(other);

    EXPECT_GT(grabReadings.load(), 0);
    EXPECT_EQ(wrongGrab.load(), 0);
    EXPECT_EQ(wrongLists.load(), 0);
    EXPECT_EQ(wrongIdle.load(), 0);
    EXPECT_EQ(wrongPointer.load(), 0);
    EXPECT_EQ(failedTyping.load(), 0);
    windows.close(left);
    windows.close(right);
}

} // namespace

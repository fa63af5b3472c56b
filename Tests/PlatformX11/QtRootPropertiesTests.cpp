// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/X11/X11QtRootProperties.h"
#include "Platform/X11/X11SharedConnection.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Counts the root window's property notices per atom as Qt's GUI thread handles them.
class RootNotices : public QAbstractNativeEventFilter {
public:
    explicit RootNotices(xcb_window_t root)
        : m_root(root)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RootNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == m_root)
                ++counts[notify->atom];
        }
        return false;
    }
    std::map<xcb_atom_t, int> counts;

private:
    xcb_window_t m_root;
};

// Another client writing the root window's properties, as a window manager does.
class RootWriter {
public:
    RootWriter()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
    }
    ~RootWriter() { xcb_disconnect(m_c); }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    // Written and handled by the server when it returns.
    void set(const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom(name), type, 32, std::uint32_t(values.size()), values.data());
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    void setWorkArea(QRect area)
    {
        set("_NET_WORKAREA", XCB_ATOM_CARDINAL,
            {std::uint32_t(area.x()), std::uint32_t(area.y()), std::uint32_t(area.width()), std::uint32_t(area.height())});
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

class QtRootProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session first: the application connects to its server.
        const auto& unavailable = XSession::instance().unavailable();
        if (!unavailable.empty())
            GTEST_FAIL() << unavailable;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // As at launch: its thread has not started yet.
        shared = std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later);
        ASSERT_TRUE(shared->x().isOpen());
    }
    std::shared_ptr<x11::X11SharedConnection> shared;
};

TEST_F(QtRootProperties, QtHearsNoneOfTheRootsOtherPropertyChanges)
{
    RootWriter writer;
    RootNotices notices(writer.root());
    auto forwarding = std::make_unique<x11::X11QtRootProperties>(shared);
    forwarding->start();
    // The session's window manager, just started, may have written the root's lists before the
    // forwarding started, and Qt may not have handled those notices yet. A forwarded change comes
    // after them: once Qt has it, what it heard before is let go.
    const auto supported = writer.atom("_NET_SUPPORTED");
    writer.set("_NET_SUPPORTED", XCB_ATOM_ATOM, {supported, writer.atom("_NET_WORKAREA")});
    ASSERT_TRUE(waitFor([&] { return notices.counts[supported] > 0; }));
    notices.counts.clear();

    constexpr int changes = 40;
    for (int i = 0; i < changes; ++i)
        writer.set("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {std::uint32_t(i)});
    // A property Qt acts on, changed last, comes after the others whichever way they came.
    writer.set("_NET_SUPPORTED", XCB_ATOM_ATOM, {supported, writer.atom("_NET_WORKAREA")});
    ASSERT_TRUE(waitFor([&] { return notices.counts[supported] > 0; }));

    EXPECT_EQ(notices.counts[writer.atom("_NET_CLIENT_LIST_STACKING")], 0);
    EXPECT_EQ(notices.counts[supported], 1);
    // Qt's selection on the root keeps everything else it had.
    const auto qtRootMask = [&] {
        xcb_connection_t* qt = qtConnection();
        auto* attributes = xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, writer.root()), nullptr);
        const std::uint32_t mask = attributes ? attributes->your_event_mask : 0;
        std::free(attributes);
        return mask;
    };
    EXPECT_EQ(qtRootMask() & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u);
    EXPECT_NE(qtRootMask() & XCB_EVENT_MASK_STRUCTURE_NOTIFY, 0u);
    // Once the forwarding ends, Qt hears them all itself again.
    forwarding.reset();
    EXPECT_NE(qtRootMask() & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u);
}

TEST_F(QtRootProperties, APanelsReservedSpaceStillReachesTheScreensAvailableGeometry)
{
    x11::X11QtRootProperties forwarding(shared);
    forwarding.start();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->availableGeometry().top(), 0);
    QSignalSpy changed(screen, &QScreen::availableGeometryChanged);

    TestWindows windows;
    const auto panel = windows.openTopPanel(36);
    EXPECT_TRUE(waitFor([&] { return screen->availableGeometry().top() == 36; })) << screen->availableGeometry().top();
    EXPECT_GE(changed.count(), 1);
    windows.close(panel);
    EXPECT_TRUE(waitFor([&] { return screen->availableGeometry().top() == 0; })) << screen->availableGeometry().top();
}

// The order at launch: the work area changes just before the forwarding starts (Qt has heard it
// but handled nothing yet), then right after it, while the shared connection's thread has not run.
TEST_F(QtRootProperties, AWorkAreaChangedAsTheForwardingStartsIsNotLost)
{
    RootWriter writer;
    x11::X11QtRootProperties forwarding(shared);
    QScreen* screen = QGuiApplication::primaryScreen();

    const QRect before(0, 20, 1920, 1060);
    const QRect after(0, 30, 1920, 1050);
    writer.setWorkArea(before);
    forwarding.start();
    EXPECT_TRUE(waitFor([&] { return screen->availableGeometry() == before; })) << screen->availableGeometry().top();
    writer.setWorkArea(after);
    EXPECT_TRUE(waitFor([&] { return screen->availableGeometry() == after; })) << screen->availableGeometry().top();
}

// Qt learns the server's time by changing a root property and waiting for its notice; with no
// time yet, setting the clipboard does that, on the GUI thread.
TEST_F(QtRootProperties, QtsWaitForTheServersTimeStillEnds)
{
    RootWriter writer;
    x11::X11QtRootProperties forwarding(shared);
    forwarding.start();

    // Were the notice never handed over, the GUI thread would wait for ever: after 5 s Qt is given
    // its selection back and a notice of its own, and the test fails.
    std::mutex mutex;
    std::condition_variable done;
    bool copied = false;
    std::atomic<bool> stuck{false};
    xcb_connection_t* qt = qtConnection();
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(5), [&] { return copied; }))
            return;
        stuck = true;
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(qt, writer.root(), XCB_CW_EVENT_MASK, mask);
        xcb_flush(qt);
        for (const char* name : {"CLIP_TEMPORARY", "_QT_GET_TIMESTAMP"})
            writer.set(name, XCB_ATOM_INTEGER, {});
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"));
    {
        std::lock_guard lock(mutex);
        copied = true;
    }
    done.notify_one();
    watchdog.join();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
}

} // namespace

// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "Platform/DBus/DBusOverviewWatch.h"
#include "Support/OpenBus.h"
#include "Support/ShellStandIn.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

namespace tessellon::widgets::testing {

namespace {

TEST_F(WindowTest, ShellOverviewStowsTheIsland)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // The test run's bus is shared by every suite running beside this one: on a busy machine its
    // answers and signals take seconds.
    constexpr int busWait = 30000;
    platform::DBusOverviewWatch watch;
    EXPECT_FALSE(watch.isOpen()) << "no GNOME Shell: never open";

    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell-stand-in"));
    {
        tessellon::testing::ShellStandIn shell(bus);
        ASSERT_TRUE(shell.start());
        shell.setOverviewActive(true);
        ASSERT_TRUE(waitFor([&] { return watch.isOpen(); }, busWait)) << "the shell appeared with its overview open";

        IslandWindow::Parts parts{*screens, *panels, *defaults};
        parts.overview = &watch;
        window = std::make_unique<IslandWindow>(*model, *images, parts);
        showCompact(false);
        shell.setOverviewActive(false);
        EXPECT_TRUE(waitFor([&] { return !watch.isOpen(); }, busWait));
        EXPECT_FALSE(model->stowed());
        shell.setOverviewActive(true);
        EXPECT_TRUE(waitFor([&] { return model->stowed(); }, busWait));
        shell.setOverviewActive(false);
        EXPECT_TRUE(waitFor([&] { return !model->stowed(); }, busWait));
        shell.setOverviewActive(true);
        EXPECT_TRUE(waitFor([&] { return model->stowed(); }, busWait));
        bus.unregisterService(QStringLiteral("org.gnome.Shell"));
    }
    EXPECT_TRUE(waitFor([&] { return !model->stowed(); }, busWait)) << "the shell went away";
    QDBusConnection::disconnectFromBus(QStringLiteral("shell-stand-in"));
}

// The overview is asked about while the island is being put up, and the bus may answer only once
// the island shows: the island does not wait for it, and stows when the answer says "open".
TEST_F(WindowTest, AnOverviewAnswerThatComesAfterTheIslandShowsStowsIt)
{
    tessellon::testing::OpenBus daemon(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)");
    if (!daemon.address)
        GTEST_SKIP() << "no bus could be started";
    const QString address = QString::fromStdString(*daemon.address);
    auto shellBus = QDBusConnection::connectToBus(address, QStringLiteral("late-shell"));
    auto islandBus = QDBusConnection::connectToBus(address, QStringLiteral("late-island"));
    ASSERT_TRUE(shellBus.isConnected() && islandBus.isConnected());
    {
        tessellon::testing::ShellStandIn shell(shellBus);
        ASSERT_TRUE(shell.start());
        shell.setOverviewActive(true);

        // The bus stalls; a launch that waited for it goes on only when it is let go, after a while.
        ASSERT_EQ(::kill(daemon.daemonPid(), SIGSTOP), 0);
        std::promise<void> release;
        std::atomic<bool> letGo = false;
        std::thread bus([&letGo, pid = daemon.daemonPid(), released = release.get_future()] {
            released.wait_for(std::chrono::seconds(3));
            letGo = true;
            ::kill(pid, SIGCONT);
        });
        platform::DBusOverviewWatch watch(islandBus);
        IslandWindow::Parts parts{*screens, *panels, *defaults};
        parts.overview = &watch;
        window = std::make_unique<IslandWindow>(*model, *images, parts);
        showCompact(false);
        const bool shownWhileStalled = !letGo && isViewable(window->winId());
        const bool stowedWhileStalled = model->stowed();
        release.set_value();
        bus.join();

        EXPECT_TRUE(shownWhileStalled) << "the island waited for the bus";
        EXPECT_FALSE(stowedWhileStalled);
        EXPECT_TRUE(waitFor([&] { return model->stowed(); })) << "the answer came after the island showed";
        shell.setOverviewActive(false);
        EXPECT_TRUE(waitFor([&] { return !model->stowed(); }));
        window.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("late-shell"));
    QDBusConnection::disconnectFromBus(QStringLiteral("late-island"));
}

} // namespace
} // namespace tessellon::widgets::testing

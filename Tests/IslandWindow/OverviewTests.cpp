// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "Platform/DBus/DBusOverviewWatch.h"
#include "Support/ShellStandIn.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tessellon::widgets::testing {

namespace {

TEST_F(WindowTest, ShellOverviewStowsTheIsland)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    platform::DBusOverviewWatch watch;
    EXPECT_FALSE(watch.isOpen()) << "no GNOME Shell: never open";

    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell-stand-in"));
    {
        tessellon::testing::ShellStandIn shell(bus);
        ASSERT_TRUE(shell.start());
        shell.setOverviewActive(true);
        ASSERT_TRUE(waitFor([&] { return watch.isOpen(); })) << "the shell appeared with its overview open";

        IslandWindow::Parts parts{*screens, *panels, *defaults};
        parts.overview = &watch;
        window = std::make_unique<IslandWindow>(*model, *images, parts);
        showCompact(false);
        shell.setOverviewActive(false);
        EXPECT_TRUE(waitFor([&] { return !watch.isOpen(); }));
        EXPECT_FALSE(model->stowed());
        shell.setOverviewActive(true);
        EXPECT_TRUE(waitFor([&] { return model->stowed(); }));
        shell.setOverviewActive(false);
        EXPECT_TRUE(waitFor([&] { return !model->stowed(); }));
        shell.setOverviewActive(true);
        EXPECT_TRUE(waitFor([&] { return model->stowed(); }));
        bus.unregisterService(QStringLiteral("org.gnome.Shell"));
    }
    EXPECT_TRUE(waitFor([&] { return !model->stowed(); })) << "the shell went away";
    QDBusConnection::disconnectFromBus(QStringLiteral("shell-stand-in"));
}

} // namespace
} // namespace tessellon::widgets::testing

// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tessellon::widgets::testing {

// GNOME Shell's overview property on the test's session bus, under the real name.
class ShellStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
    Q_PROPERTY(bool OverviewActive READ overviewActive)

public:
    explicit ShellStandIn(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    bool start()
    {
        return m_bus.registerObject(QStringLiteral("/org/gnome/Shell"), this, QDBusConnection::ExportAllProperties)
            && m_bus.registerService(QStringLiteral("org.gnome.Shell"));
    }
    bool overviewActive() const { return m_active; }
    void setOverviewActive(bool active)
    {
        m_active = active;
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.gnome.Shell") << QVariantMap{{QStringLiteral("OverviewActive"), active}} << QStringList();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    bool m_active = false;
};

namespace {

TEST_F(WindowTest, ShellOverviewStowsTheIsland)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    ShellOverviewWatch watch;
    EXPECT_FALSE(watch.isOpen()) << "no GNOME Shell: never open";

    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell-stand-in"));
    {
        ShellStandIn shell(bus);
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

#include "OverviewTests.moc"

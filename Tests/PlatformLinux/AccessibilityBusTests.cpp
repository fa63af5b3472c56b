// SPDX-License-Identifier: MIT
#include "EventLoop.h"
#include "Platform/DBus/DBusAccessibilityBus.h"
#include "Support/OpenBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

using namespace tessellon::platform;
using tessellon::testing::waitFor;

namespace {

// A connection of its own to the private bus, closed however the test ends.
struct Connection {
    Connection(const QString& address, QString connectionName)
        : name(std::move(connectionName))
        , bus(QDBusConnection::connectToBus(address, name))
    {
    }
    ~Connection() { QDBusConnection::disconnectFromBus(name); }
    QString name;
    QDBusConnection bus;
};

// The bus launcher's part as toolkits see it: the name, and PropertiesChanged of its status.
class LauncherStandIn {
public:
    explicit LauncherStandIn(const QString& address)
        : m_own(address, QStringLiteral("launcher"))
        , m_connection(m_own.bus)
    {
    }

    bool start() { return m_connection.registerService(QStringLiteral("org.a11y.Bus")); }
    bool stop() { return m_connection.unregisterService(QStringLiteral("org.a11y.Bus")); }
    void changeProperty(const QString& interface)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << interface << QVariantMap{{QStringLiteral("IsEnabled"), true}} << QStringList();
        m_connection.send(signal);
    }

private:
    Connection m_own;
    QDBusConnection m_connection;
};

TEST(DBusAccessibilityBus, FollowsTheLauncherAndItsSwitchWithoutAsking)
{
    tessellon::testing::OpenBus bus(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)");
    ASSERT_TRUE(bus.address) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(*bus.address);
    const Connection reader(address, QStringLiteral("reader"));
    ASSERT_TRUE(reader.bus.isConnected());
    {
        DBusAccessibilityBus accessibility(nullptr, reader.bus);
        int changes = 0;
        QObject::connect(&accessibility, &AccessibilityBus::changed, &accessibility, [&] { ++changes; });
        EXPECT_FALSE(accessibility.isRunning()) << "no launcher yet";

        LauncherStandIn launcher(address);
        ASSERT_TRUE(launcher.start());
        ASSERT_TRUE(waitFor([&] { return changes == 1; }, 30000));
        EXPECT_TRUE(accessibility.isRunning());

        // The switch for the toolkits was turned; other interfaces' changes say nothing.
        launcher.changeProperty(QStringLiteral("org.a11y.Status"));
        ASSERT_TRUE(waitFor([&] { return changes == 2; }, 30000));
        launcher.changeProperty(QStringLiteral("org.example.Other"));
        tessellon::testing::runFor(150);
        EXPECT_EQ(changes, 2);

        ASSERT_TRUE(launcher.stop());
        ASSERT_TRUE(waitFor([&] { return changes == 3; }, 30000));
        EXPECT_FALSE(accessibility.isRunning());
    }
}

// Asked every few seconds while a window shows the permissions: a running launcher is told from
// what is followed, without a question to the bus that the GUI thread would wait for (the bus here
// refuses that question).
TEST(DBusAccessibilityBus, ARunningLauncherIsToldWithoutAskingTheBus)
{
    tessellon::testing::OpenBus bus(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus" send_member="NameHasOwner"/>)");
    ASSERT_TRUE(bus.address) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(*bus.address);
    const Connection reader(address, QStringLiteral("reader"));
    ASSERT_TRUE(reader.bus.isConnected());
    ASSERT_FALSE(reader.bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).isValid())
        << "the bus answered the question it refuses";
    DBusAccessibilityBus accessibility(nullptr, reader.bus);
    int changes = 0;
    QObject::connect(&accessibility, &AccessibilityBus::changed, &accessibility, [&] { ++changes; });
    LauncherStandIn launcher(address);
    ASSERT_TRUE(launcher.start());
    ASSERT_TRUE(waitFor([&] { return changes == 1; }, 30000)) << changes << " changes";
    EXPECT_TRUE(accessibility.isRunning());
    ASSERT_TRUE(launcher.stop());
    ASSERT_TRUE(waitFor([&] { return changes == 2; }, 30000)) << changes << " changes";
    EXPECT_FALSE(accessibility.isRunning());
}

// A launcher that runs before the application starts sends no notice of its coming: the answer to
// the question about its owner is all there is. A busy bus lets that question time out, and a
// refused one is no answer either: it is asked again until answered. Played with a bus that
// refuses the question until its policy is reloaded.
TEST(DBusAccessibilityBus, ALauncherRunningBeforeAnUnansweredQuestionIsStillFound)
{
    const std::string open = R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus" send_member="NameHasOwner"/>)";
    const std::string refusing = open + R"(
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus" send_member="GetNameOwner"/>)";
    tessellon::testing::OpenBus bus(refusing);
    ASSERT_TRUE(bus.address) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(*bus.address);
    LauncherStandIn launcher(address);
    ASSERT_TRUE(launcher.start());
    const Connection reader(address, QStringLiteral("reader"));
    ASSERT_TRUE(reader.bus.isConnected());
    const auto askOwner = [](const QDBusConnection& connection) {
        auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        call << QStringLiteral("org.a11y.Bus");
        return connection.call(call, QDBus::Block, 5000);
    };

    DBusAccessibilityBus accessibility(nullptr, reader.bus);
    int changes = 0;
    QObject::connect(&accessibility, &AccessibilityBus::changed, &accessibility, [&] { ++changes; });
    // Answered in order: once this question is refused, so was the one asked before it.
    ASSERT_EQ(askOwner(reader.bus).type(), QDBusMessage::ErrorMessage) << "the bus answered the question it refuses";

    // The policy is read again on a hang-up; the bus answers once it has.
    std::string config = tessellon::testing::readFile(bus.folder / "bus.conf");
    config.replace(config.find(refusing), refusing.size(), open);
    bus.folder.write("bus.conf", config);
    ASSERT_EQ(::kill(bus.daemonPid(), SIGHUP), 0);
    const Connection other(address, QStringLiteral("other"));
    ASSERT_TRUE(waitFor([&] { return askOwner(other.bus).type() == QDBusMessage::ReplyMessage; }, 20000));

    ASSERT_TRUE(waitFor([&] { return changes == 1; }, 20000)) << "the owner was not asked for again";
    EXPECT_TRUE(accessibility.isRunning()) << "told without asking the bus";
}

TEST(DBusAccessibilityBus, WithoutASessionBusNothingRuns)
{
    tessellon::testing::application();
    DBusAccessibilityBus accessibility(nullptr, QDBusConnection(QStringLiteral("nothing")));
    EXPECT_FALSE(accessibility.isRunning());
}

} // namespace

// SPDX-License-Identifier: MIT
#include "EventLoop.h"
#include "Platform/DBus/BusNameOwner.h"
#include "Support/OpenBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace tessellon::platform;
using tessellon::testing::waitFor;

namespace {

QDBusMessage askOwner(const QDBusConnection& connection, const QString& name)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name;
    return connection.call(call, QDBus::Block, 5000);
}

// A service that runs before the application starts sends no notice of its coming: the answer to
// the question about its owner is all there is. However many questions a busy or refusing bus
// leaves unanswered, it is asked again; once the owner is known, nothing is asked any more.
// Played with a bus that refuses the question until its policy is reloaded, and a short backoff.
TEST(BusNameOwner, AnOwnerRunningBeforeTheFirstQuestionIsLearnedHoweverManyGoUnanswered)
{
    const std::string open = R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)";
    const std::string refusing = open + R"(
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus" send_member="GetNameOwner"/>)";
    tessellon::testing::OpenBus bus(refusing);
    ASSERT_TRUE(bus.address) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(*bus.address);
    const QString name = QStringLiteral("org.example.Service");
    const QString serviceConnection = QStringLiteral("service");
    const QString readerConnection = QStringLiteral("reader");
    const QString otherConnection = QStringLiteral("other");
    const auto disconnect = qScopeGuard([&] {
        for (const QString& connection : {serviceConnection, readerConnection, otherConnection})
            QDBusConnection::disconnectFromBus(connection);
    });
    QDBusConnection service = QDBusConnection::connectToBus(address, serviceConnection);
    ASSERT_TRUE(service.registerService(name));
    const QDBusConnection reader = QDBusConnection::connectToBus(address, readerConnection);
    ASSERT_TRUE(reader.isConnected());

    BusNameOwner owner(reader, name, nullptr, {5, 20});
    int changes = 0;
    QObject::connect(&owner, &BusNameOwner::ownerChanged, &owner, [&] { ++changes; });
    // Well past the ten questions after which it once gave up.
    ASSERT_TRUE(waitFor([&] { return owner.unanswered() >= 15; }, 30000)) << owner.unanswered() << " unanswered";
    EXPECT_TRUE(owner.owner().isEmpty());

    // The policy is read again on a hang-up; the bus answers once it has.
    std::string config = tessellon::testing::readFile(bus.folder / "bus.conf");
    config.replace(config.find(refusing), refusing.size(), open);
    bus.folder.write("bus.conf", config);
    ASSERT_EQ(::kill(bus.daemonPid(), SIGHUP), 0);
    const QDBusConnection other = QDBusConnection::connectToBus(address, otherConnection);
    ASSERT_TRUE(waitFor([&] { return askOwner(other, name).type() == QDBusMessage::ReplyMessage; }, 20000));

    ASSERT_TRUE(waitFor([&] { return changes == 1; }, 20000)) << "the owner was not asked for again";
    EXPECT_EQ(owner.owner(), service.baseService());
    const auto timers = owner.findChildren<QTimer*>();
    ASSERT_FALSE(timers.isEmpty());
    for (const QTimer* timer : timers)
        EXPECT_FALSE(timer->isActive()) << "a timer runs with the owner known";
}

} // namespace

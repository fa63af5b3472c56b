// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusIdleInhibitor.h"
#include "Platform/Fake/FakeIdleInhibitor.h"

#include "EventLoop.h"
#include "LogindStandIn.h"

#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

using namespace tessellon::platform;
using tessellon::core::JSONValue;
using tessellon::testing::LogindStandIn;
using tessellon::testing::runFor;
using tessellon::testing::waitFor;

namespace {

TEST(DBusIdleInhibitor, HoldsLogindsIdleInhibitorUntilReleased)
{
    tessellon::testing::application();
    LogindStandIn logind;
    ASSERT_TRUE(logind.ready());
    DBusIdleInhibitor inhibitor(logind.bus);
    ASSERT_TRUE(inhibitor.isSupported());

    auto hold = inhibitor.hold(QStringLiteral("Looking for widget ideas"));
    ASSERT_TRUE(waitFor([&] { return logind.inhibitorCount() == 1; }));
    EXPECT_EQ(logind.inhibitors(),
        JSONValue::array({JSONValue::object(
            {{"mode", "block"}, {"what", "idle"}, {"who", "Tessellon"}, {"why", "Looking for widget ideas"}})}));

    hold.reset();
    EXPECT_TRUE(waitFor([&] { return logind.inhibitorCount() == 0; })) << "released with the hold";
}

TEST(DBusIdleInhibitor, AHoldReleasedBeforeLogindAnswersEndsToo)
{
    tessellon::testing::application();
    LogindStandIn logind;
    ASSERT_TRUE(logind.ready());
    DBusIdleInhibitor inhibitor(logind.bus);
    inhibitor.hold(QStringLiteral("Brief")).reset();
    runFor(300);
    EXPECT_EQ(logind.inhibitorCount(), 0u);
}

TEST(DBusIdleInhibitor, WithoutLogindAHoldDoesNothing)
{
    tessellon::testing::application();
    tessellon::testing::OpenBus empty(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>)");
    ASSERT_TRUE(empty.address);
    const QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(*empty.address), QStringLiteral("empty"));
    DBusIdleInhibitor inhibitor(bus);
    auto hold = inhibitor.hold(QStringLiteral("Nobody listens"));
    runFor(200);
    hold.reset();
}

TEST(FakeIdleInhibitor, CountsTheLiveHolds)
{
    FakeIdleInhibitor inhibitor;
    auto first = inhibitor.hold(QStringLiteral("one"));
    auto second = inhibitor.hold(QStringLiteral("two"));
    EXPECT_EQ(inhibitor.held(), 2);
    first.reset();
    EXPECT_EQ(inhibitor.held(), 1);
    EXPECT_EQ(inhibitor.reasons(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

} // namespace

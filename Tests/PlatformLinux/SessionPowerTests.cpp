// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusPower.h"
#include "Platform/DBus/DBusSession.h"
#include "Platform/Fake/FakePower.h"
#include "Platform/Fake/FakeSession.h"

#include "EventLoop.h"
#include "StandIns.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

using namespace tessellon::platform;
using tessellon::testing::runFor;
using tessellon::testing::waitFor;
using Reason = Session::Reason;
using tessellon::testing::StandIns;

namespace {

bool haveBus()
{
    tessellon::testing::application();
    return QDBusConnection::sessionBus().isConnected();
}

struct SessionStep {
    const char* command;
    std::vector<std::pair<Reason, bool>> reports;
};

TEST(DBusSession, FollowsLogindAndTheScreenSaver)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QDBusConnection bus = QDBusConnection::sessionBus();
    {
        DBusSession without(nullptr, bus, bus);
        EXPECT_FALSE(without.isSupported(Reason::Asleep)) << "no logind, no sleep reports";
        runFor(100);
        EXPECT_FALSE(without.isSupported(Reason::ScreensAsleep));
        EXPECT_FALSE(without.holds(Reason::Locked));
    }

    StandIns services({QStringLiteral("logind"), QStringLiteral("screensaver"), QStringLiteral("displays")});
    ASSERT_TRUE(services.ready());
    DBusSession session(nullptr, bus, bus);
    std::vector<std::pair<Reason, bool>> reports;
    QObject::connect(&session, &Session::changed, &session, [&](Reason reason, bool holds) {
        EXPECT_EQ(session.holds(reason), holds) << "holds() answers the new value during the report";
        reports.emplace_back(reason, holds);
    });
    EXPECT_TRUE(session.isSupported(Reason::Asleep));
    EXPECT_TRUE(session.isSupported(Reason::Inactive));
    runFor(100);
    EXPECT_TRUE(session.isSupported(Reason::ScreensAsleep)) << "the display configuration answered";
    EXPECT_TRUE(reports.empty()) << "an active, unlocked session reports nothing at the start";

    const SessionStep steps[] = {
        {"sleep 1", {{Reason::Asleep, true}}},
        {"sleep 0", {{Reason::Asleep, false}}},
        {"lock", {{Reason::Locked, true}}},
        {"unlock", {{Reason::Locked, false}}},
        {"active 0", {{Reason::Inactive, true}}},
        {"active 1", {{Reason::Inactive, false}}},
        {"screensaver 1", {{Reason::Locked, true}}},
        {"screensaver 0", {{Reason::Locked, false}}},
        // Either lock keeps the screen locked until both have ended.
        {"lockedhint 1", {{Reason::Locked, true}}},
        {"screensaver 1", {}},
        {"lockedhint 0", {}},
        {"screensaver 0", {{Reason::Locked, false}}},
        {"displays 3", {{Reason::ScreensAsleep, true}}},
        {"displays 1", {}},
        {"displays 0", {{Reason::ScreensAsleep, false}}},
    };
    for (const SessionStep& step : steps) {
        reports.clear();
        ASSERT_TRUE(services.send(step.command)) << step.command;
        if (step.reports.empty())
            runFor(150);
        else
            waitFor([&] { return reports.size() >= step.reports.size(); }, 3000);
        EXPECT_EQ(reports, step.reports) << step.command;
    }
}

TEST(DBusPower, FollowsUPowerAndTheProfileAndReadsMainsWithoutThem)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QDBusConnection bus = QDBusConnection::sessionBus();
    DBusPower power(nullptr, bus);
    runFor(100);
    EXPECT_FALSE(power.onBattery());
    EXPECT_FALSE(power.lowPower());

    StandIns services({QStringLiteral("upower"), QStringLiteral("ppd")});
    ASSERT_TRUE(services.ready());
    EXPECT_TRUE(waitFor([&] { return power.onBattery(); }, 3000)) << "a service that appears later is read";
    {
        DBusPower fresh(nullptr, bus);
        EXPECT_TRUE(waitFor([&] { return fresh.onBattery(); }, 3000)) << "read at the start";
        EXPECT_FALSE(fresh.lowPower());
    }

    const struct {
        const char* command;
        bool onBattery;
        bool lowPower;
    } steps[] = {
        {"profile power-saver", true, true},
        {"profile performance", true, false},
        {"battery 0", false, false},
        {"battery 1", true, false},
        {"invalidate-battery", false, false},
        {"profile power-saver", false, true},
    };
    int changes = 0;
    QObject::connect(&power, &Power::onBatteryChanged, &power, [&] { ++changes; });
    QObject::connect(&power, &Power::lowPowerChanged, &power, [&] { ++changes; });
    for (const auto& step : steps) {
        changes = 0;
        ASSERT_TRUE(services.send(step.command));
        EXPECT_TRUE(waitFor([&] { return changes > 0; }, 3000)) << step.command;
        EXPECT_EQ(power.onBattery(), step.onBattery) << step.command;
        EXPECT_EQ(power.lowPower(), step.lowPower) << step.command;
    }

    services.send("battery 1");
    ASSERT_TRUE(waitFor([&] { return power.onBattery(); }, 3000));
    services.stop();
    EXPECT_TRUE(waitFor([&] { return !power.onBattery() && !power.lowPower(); }, 3000))
        << "services that go away read as mains and not low power";
}

TEST(FakeSessionAndPower, ReportOnlyChanges)
{
    FakeSession session;
    int sessionReports = 0;
    QObject::connect(&session, &Session::changed, &session, [&] { ++sessionReports; });
    session.set(Reason::Locked, true);
    session.set(Reason::Locked, true);
    EXPECT_TRUE(session.holds(Reason::Locked));
    EXPECT_FALSE(session.holds(Reason::Asleep));
    EXPECT_EQ(sessionReports, 1);

    FakePower power;
    int powerReports = 0;
    QObject::connect(&power, &Power::onBatteryChanged, &power, [&] { ++powerReports; });
    power.setOnBattery(false);
    power.setOnBattery(true);
    EXPECT_TRUE(power.onBattery());
    EXPECT_EQ(powerReports, 1);
}

} // namespace

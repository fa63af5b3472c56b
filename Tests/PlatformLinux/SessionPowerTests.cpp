// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusAccessibilityBus.h"
#include "Platform/DBus/DBusDesktopNotifications.h"
#include "Platform/DBus/DBusPower.h"
#include "Platform/DBus/DBusSession.h"
#include "Platform/Fake/FakePower.h"
#include "Platform/Fake/FakeSession.h"

#include "EventLoop.h"
#include "StandIns.h"
#include "Support/OpenBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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
    EXPECT_TRUE(waitFor([&] { return session.isSupported(Reason::Asleep); }, 3000)) << "logind named the session";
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

    // Signals are matched by path: one of the same shape from another program says nothing.
    reports.clear();
    auto impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("session-impostor"));
    ASSERT_TRUE(impostor.isConnected());
    const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    const auto signal = [](const QString& path, const QString& interface, const char* name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, QString::fromLatin1(name));
        message.setArguments(arguments);
        return message;
    };
    const struct {
        const char* what;
        QDBusMessage message;
    } lookAlikes[] = {
        {"sleep", signal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"), "PrepareForSleep", {true})},
        {"lock", signal(sessionPath, sessionInterface, "Lock", {})},
        {"inactive", signal(sessionPath, properties, "PropertiesChanged",
                         {sessionInterface, QVariantMap{{QStringLiteral("Active"), false}}, QStringList{}})},
        {"screen saver", signal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"), "ActiveChanged", {true})},
        {"displays asleep", signal(QStringLiteral("/org/gnome/Mutter/DisplayConfig"), properties, "PropertiesChanged",
                                {QStringLiteral("org.gnome.Mutter.DisplayConfig"), QVariantMap{{QStringLiteral("PowerSaveMode"), 3}}, QStringList{}})},
    };
    for (const auto& lookAlike : lookAlikes) {
        ASSERT_TRUE(impostor.send(lookAlike.message)) << lookAlike.what;
        runFor(150);
        EXPECT_TRUE(reports.empty()) << "another program's " << lookAlike.what << " signal was taken for the service's";
        reports.clear();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("session-impostor"));
}

// They are made while the app starts: none of them waits for a bus that is slow to answer.
TEST(DBusServices, AreMadeWithoutWaitingForTheBus)
{
    tessellon::testing::application();
    tessellon::testing::OpenBus daemon(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)");
    if (!daemon.address)
        GTEST_SKIP() << "no bus could be started";
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(*daemon.address), QStringLiteral("stalled-bus"));
    ASSERT_TRUE(bus.isConnected());
    const struct {
        const char* what;
        std::function<std::unique_ptr<QObject>()> make;
    } services[] = {
        {"session", [&] { return std::make_unique<DBusSession>(nullptr, bus, bus); }},
        {"power", [&] { return std::make_unique<DBusPower>(nullptr, bus); }},
        {"notifications", [&] { return std::make_unique<DBusDesktopNotifications>(nullptr, bus); }},
        {"accessibility bus", [&] { return std::make_unique<DBusAccessibilityBus>(nullptr, bus); }},
    };
    for (const auto& service : services) {
        // The bus stalls for 3 s; a service that waited for it is made only once it goes on.
        ASSERT_EQ(::kill(daemon.daemonPid(), SIGSTOP), 0);
        std::promise<void> release;
        std::thread stall([pid = daemon.daemonPid(), released = release.get_future()] {
            released.wait_for(std::chrono::seconds(3));
            ::kill(pid, SIGCONT);
        });
        QElapsedTimer clock;
        clock.start();
        const auto made = service.make();
        const qint64 took = clock.elapsed();
        release.set_value();
        stall.join();
        EXPECT_LT(took, 1000) << service.what << " waited for the bus";
        runFor(100);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("stalled-bus"));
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

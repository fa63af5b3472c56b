// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusOverviewWatch.h"
#include "Platform/Fake/FakeOverviewWatch.h"
#include "Support/OpenBus.h"
#include "Support/ShellStandIn.h"
#include "Support/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <memory>

using namespace tessellon::platform;

namespace {

// A bus of the test's own where every peer may own names and talk to every other.
const char* const busRules = R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)";

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "PlatformTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

template <typename Predicate>
bool overviewWaitFor(Predicate done, int milliseconds = 5000)
{
    return tessellon::testing::waitForEvents(done, milliseconds);
}

// The desktop behind each watch: its overview opens and closes, and the desktop may go away.
class FakeDesktop {
public:
    bool start() { return true; }
    OverviewWatch& watch() { return m_watch; }
    void setOverview(bool open) { m_watch.setOpen(open); }
    void leave() { m_watch.setOpen(false); }

private:
    FakeOverviewWatch m_watch;
};

// GNOME Shell stand-in on a private bus of the test's own, so that no other test's shell
// shares the name.
class ShellDesktop {
public:
    ShellDesktop()
        : m_daemon(busRules)
    {
    }
    ~ShellDesktop()
    {
        m_watch.reset();
        m_shell.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("overview-watch"));
        QDBusConnection::disconnectFromBus(QStringLiteral("overview-shell"));
    }
    bool start()
    {
        if (!m_daemon.address)
            return false;
        const QString address = QString::fromStdString(*m_daemon.address);
        m_watchBus = QDBusConnection::connectToBus(address, QStringLiteral("overview-watch"));
        m_shellBus = QDBusConnection::connectToBus(address, QStringLiteral("overview-shell"));
        if (!m_watchBus.isConnected() || !m_shellBus.isConnected())
            return false;
        m_watch = std::make_unique<DBusOverviewWatch>(m_watchBus);
        return true;
    }
    OverviewWatch& watch() { return *m_watch; }
    void setOverview(bool open)
    {
        if (!m_shell) {
            m_shell = std::make_unique<tessellon::testing::ShellStandIn>(m_shellBus);
            ASSERT_TRUE(m_shell->start());
        }
        m_shell->setOverviewActive(open);
    }
    void leave()
    {
        m_shellBus.unregisterService(QStringLiteral("org.gnome.Shell"));
        m_shell.reset();
    }

private:
    tessellon::testing::OpenBus m_daemon;
    QDBusConnection m_watchBus{QString()};
    QDBusConnection m_shellBus{QString()};
    std::unique_ptr<tessellon::testing::ShellStandIn> m_shell;
    std::unique_ptr<DBusOverviewWatch> m_watch;
};

template <typename Desktop>
class OverviewWatchContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        if (!desktop.start())
            GTEST_SKIP() << "no bus could be started";
        QObject::connect(&desktop.watch(), &OverviewWatch::changed, &desktop.watch(),
            [this] { seen.push_back(desktop.watch().isOpen()); });
    }

    Desktop desktop;
    // isOpen() as each change signal found it.
    std::vector<bool> seen;
};

using Desktops = ::testing::Types<FakeDesktop, ShellDesktop>;
TYPED_TEST_SUITE(OverviewWatchContract, Desktops);

TYPED_TEST(OverviewWatchContract, FollowsTheOverviewAndSignalsOnlyChanges)
{
    OverviewWatch& watch = this->desktop.watch();
    EXPECT_FALSE(watch.isOpen()) << "no overview yet: closed";

    this->desktop.setOverview(true);
    ASSERT_TRUE(overviewWaitFor([&] { return watch.isOpen(); }));
    this->desktop.setOverview(true);
    this->desktop.setOverview(false);
    ASSERT_TRUE(overviewWaitFor([&] { return !watch.isOpen(); }));
    this->desktop.setOverview(true);
    ASSERT_TRUE(overviewWaitFor([&] { return watch.isOpen(); }));
    this->desktop.leave();
    EXPECT_TRUE(overviewWaitFor([&] { return !watch.isOpen(); })) << "the desktop went away with its overview open";
    overviewWaitFor([] { return false; }, 100);

    // Each signal comes after the new state is stored, and only when it changed.
    EXPECT_EQ(this->seen, (std::vector<bool>{true, false, true, false}));
}

TEST(DBusOverviewWatch, ReadsAnOverviewAlreadyOpen)
{
    ensureApplication();
    tessellon::testing::OpenBus daemon(busRules);
    if (!daemon.address)
        GTEST_SKIP() << "no bus could be started";
    const QString address = QString::fromStdString(*daemon.address);
    {
        auto shellBus = QDBusConnection::connectToBus(address, QStringLiteral("open-shell"));
        auto watchBus = QDBusConnection::connectToBus(address, QStringLiteral("open-watch"));
        tessellon::testing::ShellStandIn shell(shellBus);
        ASSERT_TRUE(shell.start());
        shell.setOverviewActive(true);
        DBusOverviewWatch watch(watchBus);
        EXPECT_TRUE(overviewWaitFor([&] { return watch.isOpen(); })) << "asked when it starts";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("open-shell"));
    QDBusConnection::disconnectFromBus(QStringLiteral("open-watch"));
}

// The change signal is matched by path, not by sender: a signal of the shell's kind from
// another program says nothing, whether or not the shell is on the bus.
TEST(DBusOverviewWatch, FollowsOnlyTheShellsOwnSignals)
{
    ensureApplication();
    tessellon::testing::OpenBus daemon(busRules);
    if (!daemon.address)
        GTEST_SKIP() << "no bus could be started";
    const QString address = QString::fromStdString(*daemon.address);
    for (const bool shellThere : {false, true}) {
        SCOPED_TRACE(shellThere ? "the shell on the bus" : "no shell");
        auto shellBus = QDBusConnection::connectToBus(address, QStringLiteral("own-shell"));
        auto otherBus = QDBusConnection::connectToBus(address, QStringLiteral("own-other"));
        auto watchBus = QDBusConnection::connectToBus(address, QStringLiteral("own-watch"));
        {
            tessellon::testing::ShellStandIn shell(shellBus);
            if (shellThere) {
                ASSERT_TRUE(shell.start());
            }
            DBusOverviewWatch watch(watchBus);
            // Once the watch's own questions are answered, it holds the shell's owner (if any).
            overviewWaitFor([] { return false; }, 200);

            tessellon::testing::ShellStandIn impostor(otherBus);
            impostor.setOverviewActive(true);
            overviewWaitFor([] { return false; }, 300);
            EXPECT_FALSE(watch.isOpen()) << "another program's signal was taken for the shell's";
            if (shellThere) {
                shell.setOverviewActive(true);
                EXPECT_TRUE(overviewWaitFor([&] { return watch.isOpen(); }));
            }
        }
        for (const auto* name : {"own-shell", "own-other", "own-watch"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusSingleInstance.h"
#include "Platform/Fake/FakeSingleInstance.h"

#include "EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/OpenBus.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessellon::platform;

namespace {

TEST(SingleInstanceArguments, KeepsOnlyTheDocumentedOnes)
{
    const struct {
        QStringList given;
        QStringList accepted;
    } cases[] = {
        {{QStringLiteral("--background"), QStringLiteral("--feedback"), QStringLiteral("--celebrate")},
            {QStringLiteral("--background"), QStringLiteral("--feedback"), QStringLiteral("--celebrate")}},
        {{QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("pomodoro"), QStringLiteral("extra")},
            {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("pomodoro")}},
        {{QStringLiteral("--show-stats"), QStringLiteral("--feedback")},
            {QStringLiteral("--show-stats"), QStringLiteral("--feedback")}},
        {{QStringLiteral("--show"), QStringLiteral("$(id)"), QStringLiteral("privacy")}, {QStringLiteral("--show")}},
        {{QStringLiteral("tessellon://feedback/not-for-me"), QStringLiteral("https://example.com"),
             QStringLiteral("file:///etc/passwd"), QStringLiteral("tessellon:x y z")},
            {QStringLiteral("tessellon://feedback/not-for-me")}},
        {{QStringLiteral("mcp"), QStringLiteral("--explore"), QStringLiteral("--BACKGROUND"), QStringLiteral("-background"),
             QStringLiteral("--background=1"), QStringLiteral("--states")},
            {QStringLiteral("--states")}},
        {{QStringLiteral("tessellon://Privacy"), QStringLiteral("tessellon://feedback/a%20b")},
            {QStringLiteral("tessellon://Privacy"), QStringLiteral("tessellon://feedback/a%20b")}},
        {{QStringLiteral("tessellon://") + QString(3000, u'a')}, {}},
        {QStringList(100, QStringLiteral("--preview")), QStringList(16, QStringLiteral("--preview"))},
        // An option with its words that would pass the cap is left out whole.
        {QStringList(15, QStringLiteral("--preview")) + QStringList{QStringLiteral("--show"), QStringLiteral("widget"),
             QStringLiteral("timer"), QStringLiteral("--feedback")},
            QStringList(15, QStringLiteral("--preview"))},
        {QStringList(13, QStringLiteral("--preview")) + QStringList{QStringLiteral("--show"), QStringLiteral("widget"),
             QStringLiteral("timer"), QStringLiteral("--feedback")},
            QStringList(13, QStringLiteral("--preview")) + QStringList{QStringLiteral("--show"), QStringLiteral("widget"),
                QStringLiteral("timer")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::acceptedArguments(c.given), c.accepted) << c.given.join(u' ').left(80).toStdString();
}

QString uniqueService()
{
    return QStringLiteral("sh.tessellon.apptest.p%1").arg(::getpid());
}

TEST(DBusSingleInstance, ALaterLaunchForwardsItsAddressAndEnds)
{
    tessellon::testing::application();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QString service = uniqueService() + QStringLiteral("a");
    QProcess first;
    first.start(QStringLiteral(TESSELLON_SINGLE_INSTANCE_PROBE), {service});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("instance"));

    QProcess second;
    second.start(QStringLiteral(TESSELLON_SINGLE_INSTANCE_PROBE),
        {service, QStringLiteral("--show"), QStringLiteral("privacy"), QStringLiteral("tessellon://feedback/not-for-me"),
            QStringLiteral("--unknown"), QStringLiteral("$(touch /tmp/x)")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << "the later launch does not become an instance";

    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.readAll().trimmed(), QByteArray("activated:--show|privacy|tessellon://feedback/not-for-me"));
}

TEST(DBusSingleInstance, OnlyOneClaimHoldsAndTheNameIsFreedAfterwards)
{
    tessellon::testing::application();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QString service = uniqueService() + QStringLiteral("b");
    {
        DBusSingleInstance instance(nullptr, service);
        ASSERT_TRUE(instance.isSupported());
        ASSERT_TRUE(instance.claim());
        QProcess later;
        later.start(QStringLiteral(TESSELLON_SINGLE_INSTANCE_PROBE), {service, QStringLiteral("--feedback")});
        QStringList received;
        QObject::connect(&instance, &SingleInstance::activated, &instance, [&](const QStringList& a) { received = a; });
        ASSERT_TRUE(tessellon::testing::waitFor([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QStringList{QStringLiteral("--feedback")});
        later.waitForFinished(30000);
        EXPECT_EQ(later.exitCode(), 0);
    }
    // Nobody holds the name now: a forward fails, a new launch becomes the instance.
    DBusSingleInstance next(nullptr, service);
    EXPECT_FALSE(next.forward({QStringLiteral("--feedback")}));
    EXPECT_TRUE(next.claim());
}

// Calls Activate on the instance: "accepted", or "refused:" and the error's name.
constexpr const char* activator = R"PY(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
app = bus.get_object(sys.argv[2], '/sh/tessellon/App')
try:
    app.Activate(dbus.Array(['--feedback'], signature='s'), dbus_interface='sh.tessellon.App', timeout=5)
    print('accepted', flush=True)
except dbus.DBusException as error:
    print('refused:' + error.get_dbus_name(), flush=True)
)PY";

TEST(DBusSingleInstance, RefusesAnActivationFromAnotherUser)
{
    namespace fs = std::filesystem;
    if (::getuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/dbus-daemon"))
        GTEST_SKIP() << "calling as another user needs root (to switch to nobody), setpriv and dbus-daemon";
    if (tessellon::testing::runProcess({TESSELLON_SYSTEM_PYTHON, "-c", "import dbus"}, "").exitCode != 0)
        GTEST_FAIL() << "the caller needs python3-dbus, which is not installed (scripts/install-deps installs it)";

    tessellon::testing::OpenBus bus(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)");
    const auto& folder = bus.folder;
    const auto& address = bus.address;
    ASSERT_TRUE(address) << "dbus-daemon did not start";
    folder.write("activate.py", activator);
    ::chmod((folder / "activate.py").c_str(), 0644);

    const std::string service = "sh.tessellon.apptest.u" + std::to_string(::getpid());
    tessellon::testing::BackgroundProcess instance({TESSELLON_SINGLE_INSTANCE_PROBE, service}, {"DBUS_SESSION_BUS_ADDRESS=" + *address});
    ASSERT_EQ(instance.readLine(), "instance");

    const std::string script = (folder / "activate.py").string();
    tessellon::testing::BackgroundProcess stranger({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
        TESSELLON_SYSTEM_PYTHON, script, *address, service});
    EXPECT_EQ(stranger.readLine(), "refused:org.freedesktop.DBus.Error.AccessDenied");
    // The same call from our own user goes through: the refusal was the other user's.
    tessellon::testing::BackgroundProcess own({TESSELLON_SYSTEM_PYTHON, script, *address, service});
    EXPECT_EQ(own.readLine(), "accepted");
    EXPECT_EQ(instance.readLine(), "activated:--feedback") << "only our own call reached the application";
}

TEST(FakeSingleInstance, KeepsTheContract)
{
    FakeSingleInstance fake;
    EXPECT_TRUE(fake.claim());
    EXPECT_FALSE(fake.forward({QStringLiteral("--feedback")})) << "nobody to forward to";
    QStringList received;
    QObject::connect(&fake, &SingleInstance::activated, &fake, [&](const QStringList& a) { received = a; });
    fake.launchAgain({QStringLiteral("--feedback"), QStringLiteral("--nope")});
    EXPECT_EQ(received, QStringList{QStringLiteral("--feedback")});
    fake.setOtherRunning(true);
    EXPECT_FALSE(fake.claim());
    EXPECT_TRUE(fake.forward({QStringLiteral("tessellon://privacy"), QStringLiteral("x")}));
    EXPECT_EQ(fake.forwarded(), QList<QStringList>{{QStringLiteral("tessellon://privacy")}});
}

} // namespace

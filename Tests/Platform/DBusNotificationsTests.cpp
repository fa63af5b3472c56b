// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/DBus/SessionBusPoster.h"
#include "Platform/Fake/FakeNotifications.h"
#include "Platform/SyntheticMarker.h"
#include "Support/ChildProcess.h"
#include "Support/OpenBus.h"
#include "Support/TemporaryFolder.h"
#include "Support/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <QDBusConnectionInterface>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessellon::platform;

namespace {

QCoreApplication& notificationsApplication()
{
    // One application per process: the binary run whole makes another suite's first.
    if (auto* made = QCoreApplication::instance())
        return *made;
    static int argc = 1;
    static char name[] = "PlatformTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

template <typename Predicate>
bool notificationsWaitFor(Predicate done, int milliseconds = 5000)
{
    return tessellon::testing::waitForEvents(done, milliseconds);
}

TEST(DBusNotifications, DeliversObservedNamesFromTheSameUser)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";

    DBusNotifications sender;
    DBusNotifications receiver;
    QList<QPair<QString, Notifications::UserInfo>> seen;
    QObject::connect(&receiver, &Notifications::received, &receiver,
        [&](const QString& name, const Notifications::UserInfo& info) { seen.append({name, info}); });
    receiver.observe(QStringLiteral("sh.tessellon.app.openWidget"));

    ASSERT_TRUE(sender.isSupported());
    EXPECT_TRUE(sender.post(QStringLiteral("sh.tessellon.app.runCommand"), {{QStringLiteral("id"), QStringLiteral("x")}}));
    EXPECT_TRUE(sender.post(QStringLiteral("sh.tessellon.app.openWidget"),
        {{QStringLiteral("id"), QStringLiteral("pomodoro")}, {QStringLiteral("reply"), QStringLiteral("/r \"q\"")}}));
    ASSERT_TRUE(notificationsWaitFor([&] { return !seen.isEmpty(); }));
    notificationsWaitFor([] { return false; }, 200);
    ASSERT_EQ(seen.size(), 1) << "names nobody observes are not delivered";
    EXPECT_EQ(seen[0].first, QStringLiteral("sh.tessellon.app.openWidget"));
    EXPECT_EQ(seen[0].second, (Notifications::UserInfo{{QStringLiteral("id"), QStringLiteral("pomodoro")},
                                  {QStringLiteral("reply"), QStringLiteral("/r \"q\"")}}));
}

TEST(SessionBusPoster, ReachesObserversOfTheSameUser)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    DBusNotifications receiver;
    QList<Notifications::UserInfo> seen;
    // Other tests running at the same time post the same name on this bus: keep only our own.
    const QString id = QStringLiteral("timer-%1").arg(::getpid());
    QObject::connect(&receiver, &Notifications::received, &receiver, [&](const QString&, const Notifications::UserInfo& info) {
        if (info.value(QStringLiteral("id")) == id)
            seen.append(info);
    });
    receiver.observe(QStringLiteral("sh.tessellon.app.runCommand"));
    QDBusConnection::sessionBus()
        .asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
        .waitForFinished();
    {
        SessionBusPoster poster;
        ASSERT_TRUE(poster.isSupported());
        EXPECT_TRUE(poster.post("sh.tessellon.app.runCommand", {{"inputs", "{\"n\": \"é ✓\"}"}, {"id", id.toStdString()}}));
        ASSERT_TRUE(notificationsWaitFor([&] { return !seen.isEmpty(); }));
    }
    EXPECT_EQ(seen.front(), (Notifications::UserInfo{{QStringLiteral("inputs"), QStringLiteral("{\"n\": \"é ✓\"}")},
                                {QStringLiteral("id"), id}}));
}

TEST(SessionBusPoster, FindsTheBusWhereTheVariablesPointOrInTheRuntimeFolder)
{
    const std::string savedAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    struct Case {
        const char* address;
        const char* runtime;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "/elsewhere", "unix:path=/run/user/1000/bus"},
        {"", "/run/user/77", "unix:path=/run/user/77/bus"},
        {nullptr, "/run/user/77", "unix:path=/run/user/77/bus"},
    };
    for (const auto& c : cases) {
        c.address ? ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        EXPECT_EQ(sessionBusAddress(), c.found) << (c.address ? c.address : "unset");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedRuntime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
}

// Sends one Posted signal as whoever runs it, stays connected a while so that its user can be
// looked up, and says "sent".
constexpr const char* sender = R"PY(
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
signal = dbus.lowlevel.SignalMessage('/sh/tessellon/Notifications', 'sh.tessellon.Notifications', 'Posted')
signal.append(dbus.String('sh.tessellon.app.openWidget'), dbus.String('{"id": "' + sys.argv[2] + '"}'))
bus.send_message(signal)
bus.flush()
print('sent', flush=True)
time.sleep(5)
)PY";

TEST(DBusNotifications, IgnoresSignalsFromAnotherUser)
{
    notificationsApplication();
    namespace fs = std::filesystem;
    if (::getuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "sending as another user needs root, setpriv and python3-dbus";

    tessellon::testing::OpenBus openBus(R"(    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>)");
    const auto& folder = openBus.folder;
    const auto& address = openBus.address;
    ASSERT_TRUE(address) << "dbus-daemon did not start";
    folder.write("sender.py", sender);
    ::chmod((folder / "sender.py").c_str(), 0644);

    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(*address), QStringLiteral("other-user-test"));
    ASSERT_TRUE(bus.isConnected());
    DBusNotifications receiver(bus);
    QStringList seen;
    QObject::connect(&receiver, &Notifications::received, &receiver,
        [&](const QString&, const Notifications::UserInfo& info) { seen.append(info.value(QStringLiteral("id"))); });
    receiver.observe(QStringLiteral("sh.tessellon.app.openWidget"));
    // Once the bus answers, it holds the match rule sent before.
    bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
        .waitForFinished();

    const std::string script = (folder / "sender.py").string();
    tessellon::testing::BackgroundProcess stranger({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
        "/usr/bin/python3", script, *address, "from-nobody"});
    ASSERT_EQ(stranger.readLine(), "sent");
    // One that is gone before its user can be asked: this bus lets anyone in, so it can't be taken.
    const auto brief = tessellon::testing::runProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
        "/usr/bin/dbus-send", "--bus=" + *address, "--type=signal", "/sh/tessellon/Notifications",
        "sh.tessellon.Notifications.Posted", "string:sh.tessellon.app.openWidget", R"(string:{"id": "from-nobody-brief"})"}, "");
    ASSERT_EQ(brief.exitCode, 0) << brief.err;
    tessellon::testing::BackgroundProcess own({"/usr/bin/python3", script, *address, "from-us"});
    ASSERT_EQ(own.readLine(), "sent");
    // The bus passes both on in order, and the users are asked in that order too.
    ASSERT_TRUE(notificationsWaitFor([&] { return !seen.isEmpty(); }));
    notificationsWaitFor([] { return false; }, 300);
    EXPECT_EQ(seen, QStringList{QStringLiteral("from-us")});
}

// What a receiver saw: received() and receivedData() of each notification, in order.
struct Seen {
    QList<Notifications::UserInfo> texts;
    QList<tessellon::core::JSONValue::Object> data;

    explicit Seen(Notifications& notifications)
    {
        QObject::connect(&notifications, &Notifications::received, &notifications,
            [this](const QString&, const Notifications::UserInfo& info) { texts.append(info); });
        QObject::connect(&notifications, &Notifications::receivedData, &notifications,
            [this](const QString&, const tessellon::core::JSONValue::Object& object) { data.append(object); });
    }
    QStringList ids() const
    {
        QStringList ids;
        for (const auto& object : data)
            ids.append(object.count("id") && object.at("id").string() ? QString::fromStdString(*object.at("id").string()) : QString());
        return ids;
    }
};

// Once the bus answers a ping on the connection, it holds the match rules sent on it before.
void settle(QDBusConnection bus)
{
    bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
        .waitForFinished();
}

// Posting happens on the GUI thread: it never waits for the bus, even a stalled one; the signal
// still arrives once the bus goes on.
TEST(DBusNotifications, PostingDoesNotWaitForTheBus)
{
    notificationsApplication();
    tessellon::testing::OpenBus openBus(R"(    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>)");
    ASSERT_TRUE(openBus.address) << "dbus-daemon did not start";
    QDBusConnection senderBus = QDBusConnection::connectToBus(QString::fromStdString(*openBus.address), QStringLiteral("stall-sender"));
    QDBusConnection receiverBus = QDBusConnection::connectToBus(QString::fromStdString(*openBus.address), QStringLiteral("stall-receiver"));
    ASSERT_TRUE(senderBus.isConnected() && receiverBus.isConnected());
    {
        DBusNotifications poster(senderBus);
        DBusNotifications receiver(receiverBus);
        Seen seen(receiver);
        receiver.observe(QStringLiteral("sh.tessellon.app.openWidget"));
        settle(receiverBus);

        ASSERT_EQ(::kill(openBus.daemonPid(), SIGSTOP), 0);
        QElapsedTimer posting;
        posting.start();
        const bool posted = poster.post(QStringLiteral("sh.tessellon.app.openWidget"), {{QStringLiteral("id"), QStringLiteral("while-stalled")}});
        const auto took = posting.elapsed();
        ::kill(openBus.daemonPid(), SIGCONT);
        EXPECT_TRUE(posted);
        EXPECT_LT(took, 200) << "the post waited for the stalled bus";
        EXPECT_TRUE(notificationsWaitFor([&] { return seen.ids() == QStringList{QStringLiteral("while-stalled")}; }));
    }
}

TEST(DBusNotifications, IgnoresSignalsOfAnotherSignature)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QString name = QStringLiteral("sh.tessellon.test.signature%1").arg(::getpid());
    DBusNotifications receiver;
    Seen seen(receiver);
    receiver.observe(name);
    settle(QDBusConnection::sessionBus());

    // The wrong ones from a process that stays (its user is known), then from one that ends at once.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("signature-sender"));
    ASSERT_TRUE(other.isConnected());
    const auto signal = [&](const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(QLatin1String(DBusNotifications::path),
            QLatin1String(DBusNotifications::interface), QLatin1String(DBusNotifications::member));
        message.setArguments(arguments);
        other.send(message);
    };
    signal({name, QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}});
    signal({name});
    signal({});
    signal({42, QStringLiteral("{}")});
    signal({name, QStringLiteral("{}"), QStringLiteral("extra")});
    signal({name, QStringLiteral(R"({"id": "right"})")});
    const auto emitted = tessellon::testing::runProcess({"/usr/bin/gdbus", "emit", "--session", "--object-path", DBusNotifications::path,
        "--signal", "sh.tessellon.Notifications.Posted", "'" + name.toStdString() + "'", "{'a':'b'}"}, "");
    EXPECT_EQ(emitted.exitCode, 0) << emitted.err;
    signal({name, QStringLiteral(R"({"id": "last"})")});
    settle(other);
    ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() >= 2; }));
    notificationsWaitFor([] { return false; }, 300);
    EXPECT_EQ(seen.ids(), (QStringList{QStringLiteral("right"), QStringLiteral("last")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("signature-sender"));
}

// Senders that end as soon as they posted, as dbus-send and gdbus emit do: on a bus whose policy
// admits only its own user (dbus-run-session's), every one arrives, with numbers and Booleans as
// such.
TEST(DBusNotifications, TakesSendersThatEndAtOnceWhereTheBusAdmitsOnlyOurUser)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QString name = QStringLiteral("sh.tessellon.test.brief%1").arg(::getpid());
    DBusNotifications receiver;
    Seen seen(receiver);
    receiver.observe(name);
    settle(QDBusConnection::sessionBus());

    constexpr int each = 10;
    QStringList sent;
    for (int i = 0; i < each; ++i) {
        const std::string id = "send-" + std::to_string(i);
        const auto result = tessellon::testing::runProcess({"/usr/bin/dbus-send", "--session", "--type=signal", DBusNotifications::path,
            "sh.tessellon.Notifications.Posted", "string:" + name.toStdString(), "string:{\"id\": \"" + id + "\", \"n\": 3}"}, "");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        sent.append(QString::fromStdString(id));
    }
    for (int i = 0; i < each; ++i) {
        const std::string id = "emit-" + std::to_string(i);
        const auto result = tessellon::testing::runProcess({"/usr/bin/gdbus", "emit", "--session", "--object-path", DBusNotifications::path,
            "--signal", "sh.tessellon.Notifications.Posted", "'" + name.toStdString() + "'",
            "'{\"id\": \"" + id + "\", \"n\": 2.5, \"on\": true, \"list\": [1, \"x\"]}'"}, "");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        sent.append(QString::fromStdString(id));
    }
    ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() >= sent.size(); }, 10000)) << seen.ids().join(u' ').toStdString();
    // Each sender is a connection of its own, and the bus promises no order between connections.
    QStringList arrived = seen.ids();
    arrived.sort();
    sent.sort();
    EXPECT_EQ(arrived.join(u' ').toStdString(), sent.join(u' ').toStdString());
    ASSERT_EQ(seen.data.size(), sent.size());
    ASSERT_EQ(seen.texts.size(), seen.data.size());
    const qsizetype sentFirst = seen.ids().indexOf(QStringLiteral("send-0"));
    const qsizetype emittedLast = seen.ids().indexOf(QStringLiteral("emit-9"));
    ASSERT_GE(sentFirst, 0);
    ASSERT_GE(emittedLast, 0);
    EXPECT_EQ(seen.data[sentFirst].at("n"), tessellon::core::JSONValue(3));
    EXPECT_EQ(seen.texts[sentFirst], Notifications::UserInfo()) << "a request with a number in it reads as empty";
    EXPECT_EQ(seen.data[emittedLast], *tessellon::core::JSONValue::parse(R"({"id": "emit-9", "n": 2.5, "on": true, "list": [1, "x"]})")->object());
}

// A sender whose user is known does not overtake one that ended before the bus could say its user.
TEST(DBusNotifications, KeepsArrivalOrderAcrossSendersWhoseUserIsKnownAndSendersThatEnded)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const QString name = QStringLiteral("sh.tessellon.test.order%1").arg(::getpid());
    DBusNotifications receiver;
    Seen seen(receiver);
    receiver.observe(name);
    settle(QDBusConnection::sessionBus());

    QDBusConnection live = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("order-sender"));
    ASSERT_TRUE(live.isConnected());
    const auto signal = [&](const QString& id) {
        QDBusMessage message = QDBusMessage::createSignal(QLatin1String(DBusNotifications::path),
            QLatin1String(DBusNotifications::interface), QLatin1String(DBusNotifications::member));
        message << name << QStringLiteral(R"({"id": "%1"})").arg(id);
        live.send(message);
        settle(live);
    };
    signal(QStringLiteral("known"));
    ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 1; })) << "the live sender's user is now known";

    // No event processing in between: the live sender's signals are on their way before the
    // receiver could ask who sent the one before them.
    QStringList sent{QStringLiteral("known")};
    for (int round = 0; round < 3; ++round) {
        const std::string ended = "ended-" + std::to_string(round);
        const auto result = tessellon::testing::runProcess({"/usr/bin/dbus-send", "--session", "--type=signal", DBusNotifications::path,
            "sh.tessellon.Notifications.Posted", "string:" + name.toStdString(), "string:{\"id\": \"" + ended + "\"}"}, "");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const QString after = QStringLiteral("live-%1").arg(round);
        signal(after);
        sent << QString::fromStdString(ended) << after;
    }
    ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() >= sent.size(); }, 10000)) << seen.ids().join(u' ').toStdString();
    EXPECT_EQ(seen.ids().join(u' ').toStdString(), sent.join(u' ').toStdString());
    QDBusConnection::disconnectFromBus(QStringLiteral("order-sender"));
}

// A question from a process without Qt (the tool server) to the application, whose answer comes
// from its main thread: here the test's, while the question waits on a thread of its own.
TEST(SessionBusPoster, AsksTheRunningApplicationAndWaitsForItsAnswer)
{
    notificationsApplication();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const std::string app = "sh.tessellon.apptest.ask" + std::to_string(::getpid());
    const auto ask = [&](std::chrono::milliseconds limit) {
        auto asked = std::async(std::launch::async, [&] {
            SessionBusPoster poster;
            const auto started = std::chrono::steady_clock::now();
            const auto answer = poster.ask(syntheticMarkName, {{"until", "4000000000000"}}, syntheticMarkConfirmation, app, limit);
            return std::make_pair(answer, std::chrono::steady_clock::now() - started);
        });
        notificationsWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        return asked.get();
    };
    using Answer = MessagePoster::Answer;

    DBusNotifications receiver;
    SyntheticMarker marker(receiver);
    settle(QDBusConnection::sessionBus());
    // Nobody owns the application's name: nothing is posted, nothing waited for.
    const auto [unowned, unownedTook] = ask(std::chrono::milliseconds(3000));
    EXPECT_EQ(unowned, Answer::nobodyToAsk);
    EXPECT_LT(unownedTook, std::chrono::milliseconds(1000));
    notificationsWaitFor([] { return false; }, 200);
    EXPECT_FALSE(marker.isOurs(4000000000000, 0, true));

    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(QString::fromStdString(app)));
    const auto [answered, answeredTook] = ask(std::chrono::milliseconds(3000));
    EXPECT_EQ(answered, Answer::answered);
    EXPECT_LT(answeredTook, std::chrono::milliseconds(3000));
    EXPECT_TRUE(marker.isOurs(4000000000000, 0, true)) << "the mark holds before the answer leaves";

    // The application runs, but nothing there takes marks in: no answer, in bounded time.
    QObject::disconnect(&receiver, nullptr, &marker, nullptr);
    const auto [silent, silentTook] = ask(std::chrono::milliseconds(400));
    EXPECT_EQ(silent, Answer::none);
    EXPECT_GE(silentTook, std::chrono::milliseconds(350));
    EXPECT_LT(silentTook, std::chrono::milliseconds(2000));
    QDBusConnection::sessionBus().unregisterService(QString::fromStdString(app));
}

TEST(DBusNotifications, KnowsWhichBusesAdmitOnlyTheirOwnUser)
{
    struct Case {
        std::vector<const char*> arguments;
        bool onlyItsUser;
    };
    const Case cases[] = {
        // systemd's user bus, dbus-launch and dbus-run-session.
        {{"/usr/bin/dbus-daemon", "--session", "--address=systemd:", "--nofork", "--nopidfile", "--systemd-activation"}, true},
        {{"dbus-daemon", "--fork", "--session", "--print-pid", "5", "--print-address", "7"}, true},
        {{"dbus-daemon", "--nofork", "--print-address", "4", "--session"}, true},
        // A configuration of its own may let anyone in; so may the system bus, and other daemons are unknown.
        {{"/usr/bin/dbus-daemon", "--config-file=/tmp/bus.conf", "--nofork"}, false},
        {{"dbus-daemon", "--session", "--config-file", "/tmp/bus.conf"}, false},
        {{"dbus-daemon", "--system"}, false},
        {{"/usr/bin/dbus-broker", "--log", "4", "--controller", "9"}, false},
        {{"/usr/bin/not-dbus-daemon", "--session"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        QStringList arguments;
        for (const char* argument : c.arguments)
            arguments.append(QString::fromLatin1(argument));
        EXPECT_EQ(DBusNotifications::admitsOnlyItsUser(arguments), c.onlyItsUser) << arguments.join(u' ').toStdString();
    }
}

// Media players come and go on a bus of the test's own: each change of the MPRIS names arrives as
// media-players, a signal posing as one does not, and nothing else of the bus does.
TEST(DBusNotifications, SaysWhetherAMediaPlayerIsOnTheBus)
{
    notificationsApplication();
    tessellon::testing::BackgroundProcess daemon(
        {"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"});
    const QString address = QString::fromStdString(daemon.readLine().value_or(""));
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    const auto connection = [&](const QString& name) { return QDBusConnection::connectToBus(address, name); };
    QDBusConnection early = connection(QStringLiteral("players-early"));
    // The last reference to a connection closes it.
    std::optional<QDBusConnection> later = connection(QStringLiteral("players-later"));
    QDBusConnection receiverBus = connection(QStringLiteral("players-receiver"));
    ASSERT_TRUE(early.isConnected() && later->isConnected() && receiverBus.isConnected());
    const auto present = [](const Seen& seen) {
        QList<bool> list;
        for (const auto& object : seen.data)
            list.append(object.count("present") && object.at("present") == tessellon::core::JSONValue(true));
        return list;
    };
    const auto own = [](QDBusConnection& bus, const char* name) {
        ASSERT_TRUE(bus.registerService(QLatin1String(name))) << name;
        settle(bus);
    };
    {
        DBusNotifications receiver(receiverBus);
        Seen seen(receiver);
        DBusNotifications poser(early);
        own(early, "org.mpris.MediaPlayer2.early");
        receiver.observe(QLatin1String(Notifications::mediaPlayers));
        ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 1; }));
        EXPECT_EQ(present(seen), QList<bool>{true}) << "a player there before";
        ASSERT_TRUE(early.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.early")));
        ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 2; }));

        // Names of other services, and a post of the same name, are not the bus saying so.
        own(*later, "org.example.Player");
        own(*later, "org.mpris.MediaPlayer2");
        poser.post(QLatin1String(Notifications::mediaPlayers), {{QStringLiteral("present"), QStringLiteral("true")}});
        settle(early);
        notificationsWaitFor([] { return false; }, 300);
        EXPECT_EQ(present(seen), (QList<bool>{true, false}));

        own(*later, "org.mpris.MediaPlayer2.vlc.instance42");
        own(early, "org.mpris.MediaPlayer2.early");
        ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 4; }));
        ASSERT_TRUE(early.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.early")));
        ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 5; }));
        // A player that ends drops its name with its connection.
        later.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("players-later"));
        ASSERT_TRUE(notificationsWaitFor([&] { return seen.data.size() == 6; }));
        EXPECT_EQ(present(seen), (QList<bool>{true, false, true, true, true, false}));
        EXPECT_EQ(seen.texts.size(), 6);
    }
    for (const char* name : {"players-early", "players-receiver"})
        QDBusConnection::disconnectFromBus(QLatin1String(name));
}

TEST(FakeNotifications, LoopsPostsBackToObservers)
{
    FakeNotifications fake;
    int received = 0;
    QObject::connect(&fake, &Notifications::received, &fake, [&] { ++received; });
    fake.observe(QStringLiteral("a"));
    fake.post(QStringLiteral("a"), {});
    fake.post(QStringLiteral("b"), {});
    fake.setSupported(false);
    EXPECT_FALSE(fake.post(QStringLiteral("a"), {}));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(fake.posted().size(), 2);
}

} // namespace

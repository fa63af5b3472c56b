// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/Fake/FakeNotifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

using namespace tessellon::platform;

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "PlatformTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

template <typename Predicate>
bool waitFor(Predicate done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(DBusNotifications, DeliversObservedNamesFromTheSameUser)
{
    application();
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
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    waitFor([] { return false; }, 200);
    ASSERT_EQ(seen.size(), 1) << "names nobody observes are not delivered";
    EXPECT_EQ(seen[0].first, QStringLiteral("sh.tessellon.app.openWidget"));
    EXPECT_EQ(seen[0].second, (Notifications::UserInfo{{QStringLiteral("id"), QStringLiteral("pomodoro")},
                                  {QStringLiteral("reply"), QStringLiteral("/r \"q\"")}}));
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

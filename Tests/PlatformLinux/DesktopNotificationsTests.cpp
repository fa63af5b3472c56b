// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusDesktopNotifications.h"
#include "Platform/Fake/FakeDesktopNotifications.h"

#include "EventLoop.h"
#include "StandIns.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace tessellon::platform;
using tessellon::testing::runFor;
using tessellon::testing::StandIns;
using tessellon::testing::waitFor;

namespace {

TEST(DBusDesktopNotifications, ShowsEscapedTextsAndFollowsOnlyItsOwn)
{
    tessellon::testing::application();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    StandIns server({QStringLiteral("notifications")});
    ASSERT_TRUE(server.ready());
    DBusDesktopNotifications notifications;
    ASSERT_TRUE(notifications.isSupported());
    QList<quint32> clicked;
    QList<quint32> closed;
    QObject::connect(&notifications, &DesktopNotifications::clicked, &notifications, [&](quint32 id) { clicked << id; });
    QObject::connect(&notifications, &DesktopNotifications::closed, &notifications, [&](quint32 id) { closed << id; });

    const quint32 first = notifications.show(QStringLiteral("Build <b>done</b>"),
        QStringLiteral("5 & 6 <img src=\"https://example.com/x.png\"/> <a href=\"https://example.com\">link</a>"));
    ASSERT_NE(first, 0u);
    QList<QByteArray> output;
    ASSERT_TRUE(server.send("last", &output));
    ASSERT_EQ(output.size(), 1);
    const QJsonObject last = QJsonDocument::fromJson(output.first()).object();
    EXPECT_EQ(last.value(QStringLiteral("app")).toString(), QStringLiteral("Tessellon"));
    EXPECT_EQ(last.value(QStringLiteral("entry")).toString(), QStringLiteral("sh.tessellon.Tessellon"));
    EXPECT_EQ(last.value(QStringLiteral("summary")).toString(), QStringLiteral("Build <b>done</b>"))
        << "the title is plain text by the protocol";
    EXPECT_EQ(last.value(QStringLiteral("body")).toString(),
        QStringLiteral("5 &amp; 6 &lt;img src=&quot;https://example.com/x.png&quot;/&gt; "
                       "&lt;a href=&quot;https://example.com&quot;&gt;link&lt;/a&gt;"));

    const quint32 second = notifications.show(QStringLiteral("Second"), QStringLiteral("plain"));
    ASSERT_NE(second, first);
    ASSERT_TRUE(server.send(QByteArray("click " + QByteArray::number(first)).constData()));
    ASSERT_TRUE(server.send("click 999"));
    ASSERT_TRUE(server.send("dismiss 998"));
    ASSERT_TRUE(server.send(QByteArray("dismiss " + QByteArray::number(first)).constData()));
    notifications.close(second);
    notifications.close(12345);
    ASSERT_TRUE(waitFor([&] { return closed.size() >= 2; }));
    runFor(100);
    EXPECT_EQ(clicked, QList<quint32>{first});
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (QList<quint32>{first, second})) << "the bus may deliver the two in either order";
}

TEST(FakeDesktopNotifications, KeepsTheContract)
{
    FakeDesktopNotifications fake;
    QList<quint32> clicked;
    QObject::connect(&fake, &DesktopNotifications::clicked, &fake, [&](quint32 id) { clicked << id; });
    const quint32 id = fake.show(QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_NE(id, 0u);
    fake.click(id);
    fake.click(id);
    EXPECT_EQ(clicked, QList<quint32>{id}) << "a notification is gone once clicked";
    fake.setSupported(false);
    EXPECT_EQ(fake.show(QStringLiteral("t"), QStringLiteral("b")), 0u);
}

} // namespace

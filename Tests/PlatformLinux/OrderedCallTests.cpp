// SPDX-License-Identifier: MIT
#include "Platform/DBus/OrderedCall.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QThread>

#include <memory>

using tessellon::platform::callInOrder;
using tessellon::testing::waitFor;

namespace {

const QString peerPath = QStringLiteral("/sh/tessellon/OrderedPeer");
const QString peerInterface = QStringLiteral("sh.tessellon.OrderedPeer");

// A peer on a connection and a thread of its own: it answers Ask, then at once sends a signal, as
// a service that tells of a change right after answering a question does.
class Peer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "sh.tessellon.OrderedPeer")

public:
    explicit Peer(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

public slots:
    QString Ask(const QDBusMessage& message)
    {
        message.setDelayedReply(true);
        m_bus.send(message.createReply(QStringLiteral("answer")));
        m_bus.send(QDBusMessage::createSignal(peerPath, peerInterface, QStringLiteral("Changed")));
        return {};
    }
    // Answered after everything the peer sent before it.
    void Ping() { }

private:
    QDBusConnection m_bus;
};

class Heard final : public QObject {
    Q_OBJECT

public:
    QStringList log;

public slots:
    void changed() { log << QStringLiteral("signal"); }
};

class OrderedCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessellon::testing::application();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        m_peerBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("ordered-peer")));
        m_thread.start();
        m_peer = std::make_unique<Peer>(*m_peerBus);
        m_peer->moveToThread(&m_thread);
        ASSERT_TRUE(m_peerBus->registerObject(peerPath, m_peer.get(), QDBusConnection::ExportAllSlots));
        // Only this peer's: tests running beside this one have peers of their own on the bus.
        ASSERT_TRUE(bus().connect(m_peerBus->baseService(), peerPath, peerInterface, QStringLiteral("Changed"), &heard, SLOT(changed())));
    }
    void TearDown() override
    {
        if (m_peerBus)
            m_peerBus->unregisterObject(peerPath);
        m_thread.quit();
        m_thread.wait();
        m_peer.reset();
        m_peerBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("ordered-peer"));
    }
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }
    QDBusMessage call(const QString& method) const
    {
        return QDBusMessage::createMethodCall(m_peerBus->baseService(), peerPath, peerInterface, method);
    }
    // Returns once the bus thread has read everything the peer sent before: a blocking call does
    // not turn the event loop, so what came stays posted, in the order it came.
    void pingPeer() const { ASSERT_EQ(bus().call(call(QStringLiteral("Ping"))).type(), QDBusMessage::ReplyMessage); }

    Heard heard;

private:
    std::unique_ptr<QDBusConnection> m_peerBus;
    QThread m_thread;
    std::unique_ptr<Peer> m_peer;
};

TEST_F(OrderedCall, AReplyIsHandledBeforeTheSignalsSentAfterIt)
{
    QObject context;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        heard.log.clear();
        callInOrder(bus(), call(QStringLiteral("Ask")), &context, [&](const QDBusMessage& reply) {
            heard.log << QDBusReply<QString>(reply).value();
        });
        // Reply and signal are both in before the loop turns, the case where Qt's pending-call
        // watcher would hand the reply over last.
        pingPeer();
        ASSERT_TRUE(waitFor([&] { return heard.log.size() == 2; })) << heard.log.join(u',').toStdString();
        EXPECT_EQ(heard.log, (QStringList{QStringLiteral("answer"), QStringLiteral("signal")}));
    }
}

TEST_F(OrderedCall, AFailedCallIsAnErrorReplyAndAGoneContextHearsNothing)
{
    QObject context;
    QDBusMessage failed;
    callInOrder(bus(), call(QStringLiteral("Missing")), &context, [&](const QDBusMessage& reply) { failed = reply; });
    ASSERT_TRUE(waitFor([&] { return failed.type() != QDBusMessage::InvalidMessage; }));
    EXPECT_EQ(failed.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(failed.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));

    bool goneHeard = false;
    auto gone = std::make_unique<QObject>();
    callInOrder(bus(), call(QStringLiteral("Ask")), gone.get(), [&](const QDBusMessage&) { goneHeard = true; });
    gone.reset();
    bool later = false;
    callInOrder(bus(), call(QStringLiteral("Ping")), &context, [&](const QDBusMessage&) { later = true; });
    ASSERT_TRUE(waitFor([&] { return later; }));
    EXPECT_FALSE(goneHeard) << "the reply to a call whose context is gone reached it";

    QDBusConnection disconnected(QStringLiteral("never-connected"));
    QDBusMessage refused;
    callInOrder(disconnected, call(QStringLiteral("Ask")), &context, [&](const QDBusMessage& reply) { refused = reply; });
    ASSERT_TRUE(waitFor([&] { return refused.type() != QDBusMessage::InvalidMessage; }));
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage) << "a call that could not be placed still ends";
}

} // namespace

#include "OrderedCallTests.moc"

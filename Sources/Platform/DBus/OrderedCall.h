// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>

class QDBusError;

namespace tessellon::platform {

// Calls a method without waiting and hands its reply (an error reply when it failed or timed
// out) to `done` on the context's thread, in the order the bus thread read it among the signals
// that came: a signal the peer sent after its reply is handled after the reply. Qt's pending-call
// watcher does not keep that order: a reply already in when the watcher is made reaches it on a
// second hop, behind signals that came later. `done` is not called once the context is gone.
void callInOrder(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
    std::function<void(const QDBusMessage& reply)> done, int timeoutMs = -1);

namespace detail {

// One call's reply, a child of the call's context.
class OrderedReply final : public QObject {
    Q_OBJECT

public:
    OrderedReply(QObject* context, std::function<void(const QDBusMessage&)> done);

public slots:
    void answered(const QDBusMessage& reply);
    void failed(const QDBusError& error, const QDBusMessage& sent);

private:
    std::function<void(const QDBusMessage&)> m_done;
};

} // namespace detail

} // namespace tessellon::platform

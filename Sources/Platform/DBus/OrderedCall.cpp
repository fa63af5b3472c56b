// SPDX-License-Identifier: MIT
#include "Platform/DBus/OrderedCall.h"

#include <QDBusError>

#include <utility>

namespace tessellon::platform {

void callInOrder(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
    std::function<void(const QDBusMessage& reply)> done, int timeoutMs)
{
    auto* reply = new detail::OrderedReply(context, std::move(done));
    // The reply comes as an event the bus thread posts when it reads it, as it posts signals.
    if (!bus.callWithCallback(call, reply, SLOT(answered(QDBusMessage)), SLOT(failed(QDBusError, QDBusMessage)), timeoutMs)) {
        const QDBusError error = bus.lastError().isValid() ? bus.lastError()
                                                           : QDBusError(QDBusError::Disconnected, QStringLiteral("not connected"));
        QMetaObject::invokeMethod(reply, [reply, error, call] { reply->failed(error, call); }, Qt::QueuedConnection);
    }
}

namespace detail {

OrderedReply::OrderedReply(QObject* context, std::function<void(const QDBusMessage&)> done)
    : QObject(context)
    , m_done(std::move(done))
{
}

void OrderedReply::answered(const QDBusMessage& reply)
{
    deleteLater();
    if (auto done = std::exchange(m_done, nullptr))
        done(reply);
}

void OrderedReply::failed(const QDBusError& error, const QDBusMessage& sent)
{
    deleteLater();
    if (auto done = std::exchange(m_done, nullptr))
        done(sent.createErrorReply(error));
}

} // namespace detail

} // namespace tessellon::platform

#include "moc_OrderedCall.cpp"

// SPDX-License-Identifier: MIT
#include "Platform/DBus/BusNameOwner.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace tessellon::platform {

namespace {
constexpr int askTimeoutMs = 2000;
} // namespace

BusNameOwner::BusNameOwner(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_name(std::move(name))
{
    if (!m_bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(m_name, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& now) { set(now); });
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << m_name;
    auto* asked = new QDBusPendingCallWatcher(m_bus.asyncCall(call, askTimeoutMs), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // The bus answers in order: a change it told of before this answer is in the answer, and
        // one told after it comes after it. A question that got no answer tells nothing.
        const QDBusPendingReply<QString> reply = *done;
        if (reply.isValid())
            set(reply.value());
        else if (reply.error().name() == u"org.freedesktop.DBus.Error.NameHasNoOwner")
            set(QString());
    });
}

bool BusNameOwner::sent(const QDBusMessage& message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void BusNameOwner::set(const QString& owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    emit ownerChanged(m_owner);
}

} // namespace tessellon::platform

#include "moc_BusNameOwner.cpp"

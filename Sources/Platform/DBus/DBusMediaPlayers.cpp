// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusMediaPlayers.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace tessellon::platform {

DBusMediaPlayers::DBusMediaPlayers(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    // A pattern ending in "*" asks the bus for the names in the namespace before it (arg0namespace),
    // which must not end in a dot.
    , m_watcher(QLatin1String(prefix).chopped(1) + QLatin1Char('*'), bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusMediaPlayers::ownerChanged);
    // Asked after the watch is in place, on the same connection: a change the answer misses
    // arrives as a signal after it, and one it holds arrived before it and is dropped.
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* call = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QStringList> names = *answer;
        if (!names.isError())
            for (const QString& name : names.value())
                if (name.startsWith(QLatin1String(prefix)))
                    m_players.insert(name);
        m_known = true;
        emit changed();
    });
}

std::optional<bool> DBusMediaPlayers::present() const
{
    if (!m_known)
        return std::nullopt;
    return !m_players.isEmpty();
}

void DBusMediaPlayers::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (!m_known || !name.startsWith(QLatin1String(prefix)))
        return;
    if (newOwner.isEmpty())
        m_players.remove(name);
    else
        m_players.insert(name);
    emit changed();
}

} // namespace tessellon::platform

#include "moc_DBusMediaPlayers.cpp"

// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusNotifications.h"

#include "Platform/DBus/SessionBusPoster.h"
#include "TessellonCore/JSONValue.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QThread>

#include <cstdlib>

#include <unistd.h>

namespace tessellon::platform {

using core::JSONValue;

namespace {

QString encode(const Notifications::UserInfo& userInfo)
{
    JSONValue::Object object;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        object.insert_or_assign(it.key().toStdString(), JSONValue(it.value().toStdString()));
    return QString::fromStdString(*JSONValue(std::move(object)).write());
}

// Only string members are kept: every value of a notification is a string.
Notifications::UserInfo decode(const QString& text)
{
    Notifications::UserInfo userInfo;
    const QByteArray bytes = text.toUtf8();
    const auto parsed = JSONValue::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed || !parsed->object())
        return userInfo;
    for (const auto& [key, value] : *parsed->object()) {
        if (const std::string* string = value.string())
            userInfo.insert(QString::fromStdString(key), QString::fromStdString(*string));
    }
    return userInfo;
}

// Unique names are never reused on a bus, so what is known of one stays true; the table is only
// kept small.
constexpr qsizetype senderCacheSize = 64;

} // namespace

QDBusConnection DBusNotifications::sessionBus()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return QDBusConnection::sessionBus();
    if (const auto address = sessionBusAddress())
        return QDBusConnection::connectToBus(QString::fromStdString(*address), QStringLiteral("tessellon-session"));
    // No bus to find: nothing is started in its place.
    return QDBusConnection(QStringLiteral("tessellon-no-session-bus"));
}

DBusNotifications::DBusNotifications(QObject* parent)
    : DBusNotifications(sessionBus(), parent)
{
}

DBusNotifications::DBusNotifications(const QDBusConnection& bus, QObject* parent)
    : Notifications(parent)
    , m_bus(bus)
{
}

DBusNotifications::~DBusNotifications()
{
    constexpr qint64 linger = 500;
    if (m_sincePost.isValid() && m_sincePost.elapsed() < linger)
        QThread::msleep(static_cast<unsigned long>(linger - m_sincePost.elapsed()));
}

bool DBusNotifications::isSupported() const
{
    return m_bus.isConnected();
}

bool DBusNotifications::post(const QString& name, const UserInfo& userInfo)
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface), QLatin1String(member));
    signal << name << encode(userInfo);
    if (!bus.send(signal))
        return false;
    m_sincePost.start();
    // Queued messages of one connection leave in order: once the bus answers a ping queued after
    // the signal it holds the signal, so a process that ends right after posting does not lose it.
    // (A blocking call could overtake the queued signal.)
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCall answer = bus.asyncCall(ping, 2000);
    answer.waitForFinished();
    return !answer.isError();
}

void DBusNotifications::observe(const QString& name)
{
    m_observed.insert(name);
    if (m_connected)
        return;
    QDBusConnection& bus = m_bus;
    m_connected = bus.isConnected()
        && bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member), this,
            SLOT(onPosted(QString, QString)));
}

void DBusNotifications::onPosted(const QString& name, const QString& userInfoJson)
{
    if (!m_observed.contains(name))
        return;
    deliverFrom(message().service(), name, decode(userInfoJson));
}

// Any process on the bus can send; only our own user's requests are taken. The user is asked of the
// bus without blocking; later signals of a sender being asked about wait behind the first, in order.
void DBusNotifications::deliverFrom(const QString& sender, const QString& name, const UserInfo& userInfo)
{
    if (const auto waiting = m_waitingForUser.find(sender); waiting != m_waitingForUser.end()) {
        waiting->append({name, userInfo});
        return;
    }
    if (const auto known = m_senderUsers.constFind(sender); known != m_senderUsers.constEnd()) {
        if (*known == ::getuid())
            emit received(name, userInfo);
        return;
    }
    m_waitingForUser[sender].append({name, userInfo});
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> user = *call;
        const auto queued = m_waitingForUser.take(sender);
        // A sender that left before the answer is not remembered; its signals are dropped.
        if (user.isError())
            return;
        if (m_senderUsers.size() >= senderCacheSize)
            m_senderUsers.clear();
        m_senderUsers.insert(sender, user.value());
        if (user.value() != ::getuid())
            return;
        const QPointer<DBusNotifications> alive(this);
        for (const auto& [queuedName, queuedInfo] : queued) {
            if (!alive)
                return;
            emit received(queuedName, queuedInfo);
        }
    });
}

} // namespace tessellon::platform

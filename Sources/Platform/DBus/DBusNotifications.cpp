// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusNotifications.h"

#include "TessellonCore/JSONValue.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QThread>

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

} // namespace

DBusNotifications::DBusNotifications(QObject* parent)
    : Notifications(parent)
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
    return QDBusConnection::sessionBus().isConnected();
}

bool DBusNotifications::post(const QString& name, const UserInfo& userInfo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_connected = bus.isConnected()
        && bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member), this,
            SLOT(onPosted(QString, QString)));
}

void DBusNotifications::onPosted(const QString& name, const QString& userInfoJson)
{
    if (!m_observed.contains(name))
        return;
    // Any process on the bus can send; only our own user's requests are taken.
    const QString sender = message().service();
    const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
    if (!uid.isValid() || uid.value() != ::getuid())
        return;
    emit received(name, decode(userInfoJson));
}

} // namespace tessellon::platform

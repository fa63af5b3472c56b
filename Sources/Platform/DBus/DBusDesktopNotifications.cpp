// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusDesktopNotifications.h"

#include "Platform/DBus/BusNameOwner.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace tessellon::platform {

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int callTimeoutMs = 2000;
constexpr qsizetype maxRecent = 64;

} // namespace

DBusDesktopNotifications::DBusDesktopNotifications(QObject* parent, QDBusConnection bus)
    : DesktopNotifications(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Matched by path and checked against the server: given its name, Qt would wait for the bus.
    m_server = new BusNameOwner(m_bus, notificationsService, this);
    m_bus.connect(QString(), notificationsPath, notificationsService, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(quint32, QString, QDBusMessage)));
    m_bus.connect(QString(), notificationsPath, notificationsService, QStringLiteral("NotificationClosed"), this,
        SLOT(onClosed(quint32, quint32, QDBusMessage)));
}

bool DBusDesktopNotifications::isSupported()
{
    if (!m_bus.isConnected())
        return false;
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(notificationsService);
    if (registered.isValid() && registered.value())
        return true;
    // A server that starts on demand is listed as activatable.
    const QDBusReply<QStringList> activatable = m_bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(notificationsService);
}

quint32 DBusDesktopNotifications::show(const QString& title, const QString& body)
{
    if (!m_bus.isConnected())
        return 0;
    if (m_markup < 0) {
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService, QStringLiteral("GetCapabilities")), QDBus::Block, callTimeoutMs);
        m_markup = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("sh.tessellon.Tessellon")}};
    notify << QStringLiteral("Tessellon") << quint32(0) << QStringLiteral("sh.tessellon.Tessellon") << title
           << (m_markup == 1 ? body.toHtmlEscaped() : body) << QStringList{QStringLiteral("default"), QString()} << hints
           << qint32(-1);
    const QDBusMessage reply = m_bus.call(notify, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const quint32 id = reply.arguments().first().toUInt();
    if (id != 0) {
        m_ours.insert(id);
        m_recent.append(id);
        if (m_recent.size() > maxRecent)
            m_recent.removeFirst();
    }
    return id;
}

void DBusDesktopNotifications::close(quint32 id)
{
    if (!m_ours.contains(id))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService, QStringLiteral("CloseNotification"));
    call << id;
    m_bus.call(call, QDBus::NoBlock);
}

void DBusDesktopNotifications::onActionInvoked(quint32 id, const QString& action, const QDBusMessage& message)
{
    if (!m_server->sent(message))
        return;
    // A click may be delivered after the close it caused, so recent ids count too.
    if (m_recent.contains(id) && action == u"default")
        emit clicked(id);
}

void DBusDesktopNotifications::onClosed(quint32 id, quint32, const QDBusMessage& message)
{
    if (m_server->sent(message) && m_ours.remove(id))
        emit closed(id);
}

} // namespace tessellon::platform

#include "moc_DBusDesktopNotifications.cpp"

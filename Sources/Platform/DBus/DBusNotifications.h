// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DBus/NotificationSignal.h"
#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

namespace tessellon::platform {

// Notifications as the session-bus signal sh.tessellon.Notifications.Posted(name, userInfoJson) on
// /sh/tessellon/Notifications. Signals whose sender belongs to another Unix user are dropped; the
// sender's user is asked of the bus without blocking and remembered by its unique name.
class DBusNotifications : public Notifications, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* path = NotificationSignal::path;
    static constexpr const char* interface = NotificationSignal::interface;
    static constexpr const char* member = NotificationSignal::member;

    // On the user's session bus (see sessionBus()).
    explicit DBusNotifications(QObject* parent = nullptr);
    // On the given connection.
    explicit DBusNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    // Stays on the bus a moment after a recent post: receivers look up the sender's user while
    // the sender is still connected, so a process that posts and ends at once would be ignored.
    ~DBusNotifications() override;

    // The session bus at sessionBusAddress(); not connected when there is none.
    static QDBusConnection sessionBus();

    bool isSupported() const override;
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString& name) override;

private slots:
    void onPosted(const QString& name, const QString& userInfoJson);

private:
    void deliverFrom(const QString& sender, const QString& name, const UserInfo& userInfo);

    QDBusConnection m_bus;
    QSet<QString> m_observed;
    bool m_connected = false;
    QElapsedTimer m_sincePost;
    QHash<QString, uint> m_senderUsers;                                  // unique name -> Unix user
    QHash<QString, QList<QPair<QString, UserInfo>>> m_waitingForUser;    // by sender, in arrival order
};

} // namespace tessellon::platform

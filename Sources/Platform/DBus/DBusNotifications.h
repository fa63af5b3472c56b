// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DBus/NotificationSignal.h"
#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class QDBusMessage;

namespace tessellon::platform {

class DBusMediaPlayers;

// Notifications as the session-bus signal sh.tessellon.Notifications.Posted(name, userInfoJson) on
// /sh/tessellon/Notifications. A signal of any other signature is ignored. Signals whose sender
// belongs to another Unix user are dropped: the sender's user is asked of the bus without
// blocking and remembered by its unique name. Signals are delivered in the order they arrived,
// whoever sent them: one whose sender's user is not known yet holds back those behind it. A sender that left before the bus could say its user (a `dbus-send` or `gdbus emit`
// ends at once) is accepted only on a bus that admits no other user: one whose daemon runs as
// our user with the standard session policy. Elsewhere its signals are dropped.
// Notifications::mediaPlayers is told by the bus itself (DBusMediaPlayers), never taken from a signal.
class DBusNotifications : public Notifications {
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

    // Whether a bus daemon started with these arguments admits only the user it runs as:
    // dbus-daemon with the standard session configuration, and no configuration of its own.
    static bool admitsOnlyItsUser(const QStringList& daemonArguments);

    bool isSupported() const override;
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString& name) override;

private slots:
    void onPosted(const QDBusMessage& message);

private:
    struct Posted {
        QString name;
        QString data; // the user info as JSON text
    };

    struct Arrival {
        QString sender;
        Posted posted;
    };

    void deliverFrom(const QString& sender, Posted posted);
    void deliver(const Posted& posted);
    void deliver(const QString& name, const core::JSONValue::Object& data);
    void mediaPlayersChanged();
    void askUserOf(const QString& sender);
    void askBusUsers();
    void drain();

    QDBusConnection m_bus;
    QSet<QString> m_observed;
    std::unique_ptr<DBusMediaPlayers> m_mediaPlayers; // from the first observer of media-players on
    bool m_connected = false;
    QElapsedTimer m_sincePost;
    std::optional<QDBusPendingCall> m_lastPing; // sent after the last post
    QHash<QString, uint> m_senderUsers; // unique name -> Unix user
    QList<Arrival> m_arrivals;          // not delivered yet, in arrival order
    QSet<QString> m_askingUser;         // senders whose user the bus was asked for
    QSet<QString> m_departed;           // senders that left before their user was known
    bool m_draining = false;
    // Whether the bus admits only our user; unknown until its daemon was asked.
    std::optional<bool> m_busIsOurs;
    bool m_askingBus = false;
};

} // namespace tessellon::platform

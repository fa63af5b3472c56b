// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QSet>

namespace tessellon::platform {

// Notifications as the session-bus signal sh.tessellon.Notifications.Posted(name, userInfoJson) on
// /sh/tessellon/Notifications. Signals whose sender belongs to another Unix user are dropped.
class DBusNotifications : public Notifications, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* path = "/sh/tessellon/Notifications";
    static constexpr const char* interface = "sh.tessellon.Notifications";
    static constexpr const char* member = "Posted";

    explicit DBusNotifications(QObject* parent = nullptr);
    // Stays on the bus a moment after a recent post: receivers look up the sender's user while
    // the sender is still connected, so a process that posts and ends at once would be ignored.
    ~DBusNotifications() override;

    bool isSupported() const override;
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString& name) override;

private slots:
    void onPosted(const QString& name, const QString& userInfoJson);

private:
    QSet<QString> m_observed;
    bool m_connected = false;
    QElapsedTimer m_sincePost;
};

} // namespace tessellon::platform

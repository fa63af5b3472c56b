// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>

namespace tessellon::platform {

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the "bus" socket in the user's
// runtime folder (agent hosts that filter the environment leave the variables out); absent when
// neither is there.
std::optional<std::string> sessionBusAddress();

// Posts notifications as DBusNotifications does, for a process that only posts (the tool server).
// libdbus is loaded on the first post, so a process that never talks to the application never
// loads the D-Bus libraries. It cannot observe: observe() does nothing.
class SessionBusPoster : public Notifications {
public:
    explicit SessionBusPoster(QObject* parent = nullptr);
    // Stays on the bus a moment after a recent post, so that receivers can still look up our user.
    ~SessionBusPoster() override;

    bool isSupported() const override;
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString& name) override;

private:
    struct Connection;
    bool connect() const;

    mutable std::unique_ptr<Connection> m_connection;
    mutable bool m_tried = false;
    QElapsedTimer m_sincePost;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/MessagePoster.h"

#include <chrono>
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
// loads the D-Bus libraries; no Qt either.
class SessionBusPoster final : public MessagePoster {
public:
    SessionBusPoster();
    // Stays on the bus a moment after a recent post, so that receivers can still look up our user.
    ~SessionBusPoster() override;
    SessionBusPoster(const SessionBusPoster&) = delete;
    SessionBusPoster& operator=(const SessionBusPoster&) = delete;

    // Whether the bus can be reached (connects on the first call).
    bool isSupported() const override;
    bool post(const std::string& name, const Entries& entries) override;
    // Blocks the calling thread while it waits. Without a session bus nobody is asked.
    Answer ask(const std::string& name, const Entries& entries, const std::string& answer, const std::string& application,
        std::chrono::milliseconds limit) override;

private:
    struct Connection;
    bool connect() const;

    mutable std::unique_ptr<Connection> m_connection;
    mutable bool m_tried = false;
    std::chrono::steady_clock::time_point m_posted{};
};

} // namespace tessellon::platform

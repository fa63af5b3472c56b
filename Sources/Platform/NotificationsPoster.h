// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/MessagePoster.h"
#include "Platform/Notifications.h"

namespace tessellon::platform {

// Posts through a Notifications object (the application's connection, or a fake in tests).
class NotificationsPoster final : public MessagePoster {
public:
    explicit NotificationsPoster(Notifications& notifications)
        : m_notifications(notifications)
    {
    }

    bool post(const std::string& name, const Entries& entries) override;

private:
    Notifications& m_notifications;
};

// The other way round: a Notifications object that only posts, through a MessagePoster (the
// session-bus poster of a process with no Qt D-Bus connection). It observes nothing.
class PostingNotifications final : public Notifications {
public:
    explicit PostingNotifications(MessagePoster& poster)
        : m_poster(poster)
    {
    }

    bool isSupported() const override { return m_poster.isSupported(); }
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString&) override { }

private:
    MessagePoster& m_poster;
};

} // namespace tessellon::platform

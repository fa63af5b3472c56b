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

} // namespace tessellon::platform

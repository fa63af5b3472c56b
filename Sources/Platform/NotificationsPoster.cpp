// SPDX-License-Identifier: MIT
#include "Platform/NotificationsPoster.h"

namespace tessellon::platform {

bool NotificationsPoster::post(const std::string& name, const Entries& entries)
{
    Notifications::UserInfo userInfo;
    for (const auto& [key, value] : entries)
        userInfo.insert(QString::fromStdString(key), QString::fromStdString(value));
    return m_notifications.post(QString::fromStdString(name), userInfo);
}

} // namespace tessellon::platform

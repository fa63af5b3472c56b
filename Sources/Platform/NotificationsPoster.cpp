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

bool PostingNotifications::post(const QString& name, const UserInfo& userInfo)
{
    MessagePoster::Entries entries;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        entries.insert_or_assign(it.key().toStdString(), it.value().toStdString());
    return m_poster.post(name.toStdString(), entries);
}

} // namespace tessellon::platform

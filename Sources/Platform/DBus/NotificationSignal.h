// SPDX-License-Identifier: MIT
#pragma once

// The session-bus signal that carries notifications between processes of one user:
// sh.tessellon.Notifications.Posted(s name, s userInfoJson) on /sh/tessellon/Notifications.
namespace tessellon::platform::NotificationSignal {

inline constexpr const char* path = "/sh/tessellon/Notifications";
inline constexpr const char* interface = "sh.tessellon.Notifications";
inline constexpr const char* member = "Posted";

} // namespace tessellon::platform::NotificationSignal

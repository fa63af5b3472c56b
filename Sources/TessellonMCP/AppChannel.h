// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"
#include "TessellonCore/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace tessellon::mcp {

// The tool server's requests to the running application: a notification naming a reply file,
// then polling for that file.
class AppChannel {
public:
    explicit AppChannel(platform::Notifications& notifications,
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100));

    // Posts "sh.tessellon.app." + request with a fresh reply path under "reply" and waits up to
    // `seconds` for a reply that parses as JSON; the file is deleted once read. Absent on timeout.
    std::optional<core::JSONValue> ask(const std::string& request, platform::Notifications::UserInfo userInfo, int seconds);

    // Posts a request that gets no reply.
    void post(const std::string& request, const platform::Notifications::UserInfo& userInfo);

private:
    platform::Notifications& m_notifications;
    std::chrono::milliseconds m_pollInterval;
};

} // namespace tessellon::mcp

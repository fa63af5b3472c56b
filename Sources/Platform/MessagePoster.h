// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>

namespace tessellon::platform {

// Posting a notification (name and string entries) to the application without Qt: what the tool
// server needs, so that its process loads no Qt. Notifications are received through
// Notifications; NotificationsPoster posts through one.
class MessagePoster {
public:
    using Entries = std::map<std::string, std::string>;

    virtual ~MessagePoster() = default;
    // False when there is no channel to post on.
    virtual bool isSupported() const { return true; }
    // False when the post could not be sent.
    virtual bool post(const std::string& name, const Entries& entries) = 0;
};

} // namespace tessellon::platform

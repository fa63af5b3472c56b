// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace tessellon::platform {

// Posting a notification (name and string entries) to the application without Qt: what the tool
// server needs, so that its process loads no Qt. Notifications are received through
// Notifications; NotificationsPoster posts through one.
class MessagePoster {
public:
    using Entries = std::map<std::string, std::string>;

    enum class Answer {
        answered,    // a process of this user answered
        nobodyToAsk, // no process owns the application's name: nothing was posted
        none,        // the post failed, or no answer came in time
    };

    virtual ~MessagePoster() = default;
    // False when there is no channel to post on.
    virtual bool isSupported() const { return true; }
    // False when the post could not be sent.
    virtual bool post(const std::string& name, const Entries& entries) = 0;
    // Posts with the entry "ask" set to a fresh random text, then waits (blocking, at most
    // `limit`) until a process of this user posts `answer` carrying the same "ask". Gives
    // `nobodyToAsk` at once, without posting, when no process owns the bus name `application`.
    // A poster that cannot wait for answers posts nothing and gives `none`.
    virtual Answer ask(const std::string& name, const Entries& entries, const std::string& answer,
        const std::string& application, std::chrono::milliseconds limit)
    {
        (void)name, (void)entries, (void)answer, (void)application, (void)limit;
        return Answer::none;
    }
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/MessagePoster.h"
#include "TessellonCore/JSONValue.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::mcp {

// The answer of a request that the application did not answer in time.
extern const char* const notRunning;
// The answer of a request that could not be sent.
extern const char* const busUnreachable;

// The tool server's requests to the running application: a notification naming a reply file,
// then polling for that file.
class AppChannel {
public:
    explicit AppChannel(platform::MessagePoster& poster,
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100));
    // Removes replies that came after their request gave up.
    ~AppChannel();
    AppChannel(const AppChannel&) = delete;
    AppChannel& operator=(const AppChannel&) = delete;

    // Posts "sh.tessellon.app." + request with a fresh reply path under "reply" and waits until
    // `seconds` after the post for a reply that parses as JSON; the file is deleted once read.
    // Absent when none came; failure() then says why.
    std::optional<core::JSONValue> ask(const std::string& request, platform::MessagePoster::Entries entries, int seconds);

    // Posts a request that gets no reply. False when it could not be sent.
    bool post(const std::string& request, const platform::MessagePoster::Entries& entries);

    // Why the last ask() came back without a reply, in words for the agent.
    const std::string& failure() const { return m_failure; }

    // Replies are read up to this size; a larger file is no reply.
    static constexpr std::size_t replyLimit = std::size_t{32} * 1024 * 1024;

private:
    void removeLateReplies();

    platform::MessagePoster& m_poster;
    std::chrono::milliseconds m_pollInterval;
    std::string m_failure;
    std::vector<std::filesystem::path> m_abandoned; // reply paths of requests that gave up
};

} // namespace tessellon::mcp

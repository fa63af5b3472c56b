// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {

// One coding agent the system can drive over the Agent Client Protocol.
struct AgentInfo {
    std::string id;   // short lower-case key under which choices about the agent are stored
    std::string name; // shown to the user and named in failure texts
    std::vector<std::string> command; // program name (looked up on the search path), then its arguments
    std::optional<std::string> color; // "#RRGGBB"

    friend bool operator==(const AgentInfo&, const AgentInfo&) = default;
};

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"
#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::agents {

// A shell command line that registers the tool server when the user runs it in a terminal.
struct MCPCommand {
    std::string line;
    friend bool operator==(const MCPCommand&, const MCPCommand&) = default;
};

// An entry to merge into an agent's JSON configuration file ("~" stands for the home folder).
struct MCPConfig {
    std::string file;
    core::JSONValue json;
    friend bool operator==(const MCPConfig&, const MCPConfig&) = default;
};

using MCPSetup = std::variant<MCPCommand, MCPConfig>;

// How to register the tool server (its command line, program first) with an agent used outside
// the application, by the agent's id; absent for an agent without a registration.
std::optional<MCPSetup> mcpSetup(const AgentInfo& agent, const std::vector<std::string>& server);

// One word for a POSIX shell: left as it is when every character is a letter, a digit or one of
// "/._-+=:@", otherwise single-quoted. The empty word becomes ''.
std::string shellQuoted(std::string_view word);

} // namespace tessellon::agents

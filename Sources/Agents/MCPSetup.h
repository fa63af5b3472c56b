// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"
#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// How to register the tool server (its command line, program first, and the variables it must be
// started with) with an agent used outside the application, by the agent's id; absent for an
// agent without a registration.
std::optional<MCPSetup> mcpSetup(
    const AgentInfo& agent, const std::vector<std::string>& server, const EnvironmentList& environment = {});

// The variables the tool server needs to reach the application, taken from this process's
// environment: XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS, each when set. Agents that filter
// what their tool servers inherit would otherwise drop them.
EnvironmentList toolServerEnvironment();

// One word for a POSIX shell: left as it is when every character is a letter, a digit or one of
// "/._-+=:@", otherwise single-quoted. The empty word becomes ''.
std::string shellQuoted(std::string_view word);

} // namespace tessellon::agents

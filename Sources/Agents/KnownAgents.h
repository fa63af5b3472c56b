// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::agents {

// A supported agent and, when it lacks a program it needs, the guide to install the first one.
struct KnownAgent {
    AgentInfo agent;
    std::optional<std::string> installGuide; // a web address; absent when nothing is missing
};

// Tells whether a program of that name is installed.
using ProgramTest = std::function<bool(std::string_view program)>;

// Every supported agent in a fixed order. The test is asked about each agent's needs in order,
// and about nothing after the first missing one. Safe on any thread.
std::vector<KnownAgent> knownAgents(const ProgramTest& has);

// The supported agents that miss nothing, in the same order.
std::vector<AgentInfo> detectAgents(const ProgramTest& has);

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"
#include "Platform/Notifications.h"

#include <vector>

namespace tessellon::mcp {

// The answer of every request that the application did not answer in time.
extern const char* const notRunning;

// The eight widget tools, in the order the agent sees them.
const std::vector<agents::MCPTool>& widgetTools();

// "closeChat" and "from" when the call asks to close the chat and this server serves an island chat.
platform::Notifications::UserInfo chatClosing(const core::JSONValue& arguments);

} // namespace tessellon::mcp

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"
#include "Platform/MessagePoster.h"

#include <filesystem>
#include <vector>

namespace tessellon::mcp {

class AppChannel;
class WidgetCatalogue;

// What the widget tools read and whom they ask.
struct WidgetToolContext {
    const WidgetCatalogue& catalogue;
    AppChannel& channel;
    std::filesystem::path userWidgets; // where create_widget makes new widgets
};

// The eight widget tools, in the order the agent sees them.
std::vector<agents::MCPTool> widgetTools();

// Runs one widget tool. Problems the tool checks itself are results with the error flag; what
// fails below it is thrown for the runner to turn into a result.
agents::MCPToolResult runWidgetTool(const std::string& name, const core::JSONValue& arguments, WidgetToolContext& context);

// "closeChat" and "from" when the call asks to close the chat and this server serves an island chat.
platform::MessagePoster::Entries chatClosing(const core::JSONValue& arguments);

} // namespace tessellon::mcp

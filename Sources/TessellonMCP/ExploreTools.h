// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"

#include <filesystem>
#include <vector>

namespace tessellon::mcp {

class WidgetCatalogue;

// The eight tools of an idea run: the activity log, the user's widgets and the run's ideas.
std::vector<agents::MCPTool> exploreTools();

// Where the explore tools read and write.
struct ExploreContext {
    const WidgetCatalogue& catalogue;
    std::filesystem::path database;    // the activity database
    std::filesystem::path suggestions; // the idea runs
};

// Runs one explore tool. Problems the tool checks itself are results with the error flag; store
// and file failures are thrown for the runner to turn into results.
agents::MCPToolResult runExploreTool(const std::string& name, const core::JSONValue& arguments, const ExploreContext& context);

} // namespace tessellon::mcp

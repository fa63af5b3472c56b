// SPDX-License-Identifier: MIT
#include "TessellonMCP/MCPMode.h"

#include <algorithm>

namespace tessellon::mcp {

std::optional<MCPMode> parseMCPMode(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front() != "mcp")
        return std::nullopt;
    const auto has = [&](const char* flag) { return std::find(arguments.begin(), arguments.end(), flag) != arguments.end(); };
    if (has("--explore"))
        return MCPMode::explore;
    if (has("--widgets"))
        return MCPMode::widgets;
    return MCPMode::chat;
}

} // namespace tessellon::mcp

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

std::optional<std::string> unknownMCPWords(const std::vector<std::string>& arguments)
{
    std::string unknown;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--explore" || arguments[i] == "--widgets")
            continue;
        unknown += (unknown.empty() ? "\"" : ", \"") + arguments[i] + "\"";
    }
    if (unknown.empty())
        return std::nullopt;
    return "tessellon mcp: ignoring " + unknown
        + "; the known flags are --widgets (the widget tools) and --explore (the activity tools).\n";
}

} // namespace tessellon::mcp

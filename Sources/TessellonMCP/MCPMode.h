// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon::mcp {

// The tool set a tool-server process serves: the island's and editor's chat, an idea run, or an
// agent outside the application.
enum class MCPMode { chat, explore, widgets };

// The mode for the process arguments (without the program path); absent when the first argument is
// not exactly "mcp", in which case the application starts instead.
std::optional<MCPMode> parseMCPMode(const std::vector<std::string>& arguments);

// One line for standard error when words after "mcp" are not known flags (they choose nothing, so
// a misspelt flag would silently serve the chat tools): names them and the known flags.
std::optional<std::string> unknownMCPWords(const std::vector<std::string>& arguments);

} // namespace tessellon::mcp

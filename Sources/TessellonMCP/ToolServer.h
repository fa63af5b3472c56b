// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"
#include "TessellonMCP/MCPMode.h"

namespace tessellon::mcp {

// The server of a mode: its name, its tools in order and the runner that turns failures into results.
agents::MCPServer mcpServer(MCPMode mode);

// Serves one JSON-RPC message per line from `input` until it ends, writing one reply line per request
// to `output` (file descriptors). Lines that are not JSON and messages that need no reply write nothing;
// a line refused by the reader's limits (its length, nesting or encoding) is answered as a parse error.
void serveMCP(const agents::MCPServer& server, int input, int output);

} // namespace tessellon::mcp

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"

#include <vector>

namespace tessellon::mcp {

// The eight tools of an idea run: the activity log, the user's widgets and the run's ideas.
const std::vector<agents::MCPTool>& exploreTools();

} // namespace tessellon::mcp

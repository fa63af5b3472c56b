// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetSpec.h"

#include <string>
#include <vector>

namespace tessellon::spec {

// The installed widgets as plain text for the coding agent: one entry per widget, by identifier,
// saying what it is, when it shows by itself, how it opens and which commands it takes with
// which inputs (one line per command). Never fails.
std::string describeWidgets(const std::vector<WidgetSpec>& widgets);

} // namespace tessellon::spec

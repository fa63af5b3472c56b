// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"

#include <string>

namespace tessellon::spec {

// Reads a required text that names a script of the widget: it must be a relative path that stays
// inside the widget folder (not absolute, no ".." component); anything else is refused at the
// member. Widget files come from anyone, and a script name is what the runtime executes.
std::string readScriptName(const Reader& member);

} // namespace tessellon::spec

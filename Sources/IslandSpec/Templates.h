// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <string>
#include <string_view>

namespace tessellon::spec {

// Fills every {{ path | default }} of a text from widget data: the text of the value at the
// dotted path (see lookup), else the default, else nothing. A value has a text when it is a
// non-empty string, a boolean or a number (written by core::numberText); arrays, objects, null
// and "" take the default.
// Text outside templates is kept as written, and filled values are not searched again.
// Pure; any thread may call it.
std::string fill(std::string_view text, const core::JSONValue& data);

} // namespace tessellon::spec

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <string>
#include <string_view>

namespace tessellon::spec {

// Sets one member of the top-level object of a widget.json text in place, so that everything
// else the author wrote (indentation, line breaks, member order) stays byte for byte.
// Replaces the value of the first top-level member named `key`; when there is none, inserts the
// member right after the "id" member's value. The value is written compact, with sorted members
// and unescaped slashes ("null" when it has no JSON form). `key` is written as given, unescaped.
// Never fails: a text it cannot place the member in comes back unchanged. One pass, no parsing.
std::string settingTopLevel(std::string_view key, const core::JSONValue& value, std::string_view text);

} // namespace tessellon::spec

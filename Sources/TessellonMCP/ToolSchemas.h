// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace tessellon::mcp {

// One property of a tool's input schema: its JSON type and, when it has one, its description.
struct SchemaProperty {
    std::string_view name;
    core::JSONValue schema;
};

core::JSONValue property(std::string_view type, std::string_view description = {});

// {"type": "object", "properties": {...}} plus "required" when names are given.
core::JSONValue objectSchema(std::initializer_list<SchemaProperty> properties,
    std::initializer_list<std::string_view> required = {});

} // namespace tessellon::mcp

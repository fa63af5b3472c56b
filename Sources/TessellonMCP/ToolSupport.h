// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"
#include "TessellonCore/JSONValue.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tessellon::mcp {

class WidgetCatalogue;

// One property of a tool's input schema: its JSON type and, when it has one, its description.
struct SchemaProperty {
    std::string_view name;
    core::JSONValue schema;
};

core::JSONValue property(std::string_view type, std::string_view description = {});

// {"type": "object", "properties": {...}} plus "required" when names are given.
core::JSONValue objectSchema(std::initializer_list<SchemaProperty> properties,
    std::initializer_list<std::string_view> required = {});

// A result holding one text with the error flag set.
agents::MCPToolResult failed(std::string text);

// A tool argument that is a JSON string; absent for any other type.
const std::string* textArgument(const core::JSONValue& arguments, std::string_view name);

// The answers of list_widgets and widget_docs, the same in every tool set.
agents::MCPToolResult listWidgets(const WidgetCatalogue& catalogue);
agents::MCPToolResult widgetDocs(const WidgetCatalogue& catalogue);

} // namespace tessellon::mcp

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"
#include "TessellonCore/JSONValue.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The tools of a table whose entries hold one each (`tool`), moved out of it.
template <typename Entry>
std::vector<agents::MCPTool> toolsOf(std::vector<Entry> table)
{
    std::vector<agents::MCPTool> tools;
    tools.reserve(table.size());
    for (Entry& entry : table)
        tools.push_back(std::move(entry.tool));
    return tools;
}

// A result holding one text with the error flag set.
agents::MCPToolResult failed(std::string text);

// A tool argument that is a JSON string; absent for any other type.
const std::string* textArgument(const core::JSONValue& arguments, std::string_view name);

// The failure for the first optional argument whose JSON type is not the one its schema names
// ("from_hour should be a number."); null counts as left out. Required arguments are the tools' own.
std::optional<agents::MCPToolResult> misTypedOption(const agents::MCPTool& tool, const core::JSONValue& arguments);

// Runs a tool body. A file or store failure below it becomes `failure` (the tool's own words) with
// the system's reason, never a path; a refused widget or card keeps its located description.
agents::MCPToolResult inOwnWords(std::string_view failure, const std::function<agents::MCPToolResult()>& body);

// The answers of list_widgets and widget_docs, the same in every tool set.
agents::MCPToolResult listWidgets(const WidgetCatalogue& catalogue);
agents::MCPToolResult widgetDocs(const WidgetCatalogue& catalogue);

} // namespace tessellon::mcp

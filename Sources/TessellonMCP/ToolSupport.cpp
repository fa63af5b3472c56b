// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolSupport.h"

#include "IslandSpec/WidgetDescriptions.h"
#include "TessellonMCP/WidgetCatalogue.h"

namespace tessellon::mcp {

using core::JSONValue;

JSONValue property(std::string_view type, std::string_view description)
{
    JSONValue::Object members{{"type", JSONValue(type)}};
    if (!description.empty())
        members.emplace("description", JSONValue(description));
    return JSONValue(std::move(members));
}

JSONValue objectSchema(std::initializer_list<SchemaProperty> properties, std::initializer_list<std::string_view> required)
{
    JSONValue::Object props;
    for (const auto& [name, schema] : properties)
        props.insert_or_assign(std::string(name), schema);
    JSONValue::Object schema{{"type", JSONValue("object")}, {"properties", JSONValue(std::move(props))}};
    if (required.size() > 0) {
        JSONValue::Array names;
        for (std::string_view name : required)
            names.emplace_back(name);
        schema.emplace("required", JSONValue(std::move(names)));
    }
    return JSONValue(std::move(schema));
}

agents::MCPToolResult failed(std::string text)
{
    return agents::MCPToolResult::text(std::move(text), true);
}

const std::string* textArgument(const JSONValue& arguments, std::string_view name)
{
    const JSONValue* member = arguments[name];
    return member ? member->string() : nullptr;
}

agents::MCPToolResult listWidgets(const WidgetCatalogue& catalogue)
{
    const auto widgets = catalogue.installedWidgets();
    if (widgets.empty())
        return agents::MCPToolResult::text("No widgets installed.");
    return agents::MCPToolResult::text(spec::describeWidgets(widgets));
}

agents::MCPToolResult widgetDocs(const WidgetCatalogue& catalogue)
{
    if (auto guide = catalogue.widgetGuide())
        return agents::MCPToolResult::text(std::move(*guide));
    return failed("widget guide not found");
}

} // namespace tessellon::mcp

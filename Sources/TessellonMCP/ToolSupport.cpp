// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolSupport.h"

#include "IslandSpec/SpecError.h"
#include "IslandSpec/WidgetDescriptions.h"
#include "TessellonMCP/WidgetCatalogue.h"

#include <filesystem>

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

namespace {

// What a schema type reads as in a failure, and whether a value has that type.
std::optional<std::pair<bool, const char*>> typeMatch(const std::string& type, const JSONValue& value)
{
    if (type == "string")
        return std::pair{value.isString(), "a string"};
    if (type == "number" || type == "integer")
        return std::pair{value.isNumber(), "a number"};
    if (type == "boolean")
        return std::pair{value.isBool(), "true or false"};
    if (type == "object")
        return std::pair{value.isObject(), "an object"};
    if (type == "array")
        return std::pair{value.isArray(), "a list"};
    return std::nullopt;
}

} // namespace

std::optional<agents::MCPToolResult> misTypedOption(const agents::MCPTool& tool, const JSONValue& arguments)
{
    const JSONValue* properties = tool.inputSchema["properties"];
    const JSONValue::Object* given = arguments.object();
    if (!properties || !properties->object() || !given)
        return std::nullopt;
    const JSONValue* required = tool.inputSchema["required"];
    const auto isRequired = [&](const std::string& name) {
        if (!required || !required->array())
            return false;
        for (const JSONValue& entry : *required->array()) {
            if (entry.string() && *entry.string() == name)
                return true;
        }
        return false;
    };
    for (const auto& [name, schema] : *properties->object()) {
        const auto member = given->find(name);
        const JSONValue* type = schema["type"];
        if (member == given->end() || member->second.isNull() || !type || !type->string() || isRequired(name))
            continue;
        const auto match = typeMatch(*type->string(), member->second);
        if (match && !match->first)
            return failed(name + " should be " + match->second + ".");
    }
    return std::nullopt;
}

agents::MCPToolResult inOwnWords(std::string_view failure, const std::function<agents::MCPToolResult()>& body)
{
    try {
        return body();
    } catch (const spec::SpecError& refused) {
        return failed(refused.description());
    } catch (const std::filesystem::filesystem_error& error) {
        return failed(std::string(failure) + ": " + error.code().message() + ".");
    } catch (const std::exception&) {
        return failed(std::string(failure) + ".");
    }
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

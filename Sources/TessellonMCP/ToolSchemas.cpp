// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolSchemas.h"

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

} // namespace tessellon::mcp

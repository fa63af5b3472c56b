// SPDX-License-Identifier: MIT
#include "Agents/MCPServer.h"

#include "TessellonCore/Base64.h"

#include <algorithm>

namespace tessellon::agents {

using core::JSONValue;

namespace {

JSONValue success(const JSONValue& id, JSONValue result)
{
    return JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

JSONValue failure(const JSONValue& id, int code, std::string message)
{
    return JSONValue::object({
        {"jsonrpc", "2.0"},
        {"id", id},
        {"error", JSONValue::object({{"code", code}, {"message", std::move(message)}})},
    });
}

JSONValue base64(const std::string& bytes)
{
    return JSONValue(core::base64Encode(bytes));
}

JSONValue contentItem(const MCPContent& item)
{
    if (item.kind == MCPContent::Kind::Image)
        return JSONValue::object({{"type", "image"}, {"data", base64(item.data)}, {"mimeType", item.mimeType}});
    return JSONValue::object({{"type", "text"}, {"text", item.text}});
}

} // namespace

const std::vector<std::string>& MCPServer::supportedProtocolVersions()
{
    static const std::vector<std::string> versions = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
    return versions;
}

std::optional<JSONValue> MCPServer::handle(const JSONValue& message) const
{
    const JSONValue* id = message["id"];
    if (!id)
        return std::nullopt;
    const JSONValue* methodValue = message["method"];
    if (!methodValue || !methodValue->string())
        return std::nullopt;
    const std::string& method = *methodValue->string();
    static const JSONValue noParams = JSONValue(JSONValue::Object{});
    const JSONValue* paramsMember = message["params"];
    const JSONValue& params = paramsMember ? *paramsMember : noParams;

    if (method == "initialize") {
        std::string version = defaultProtocolVersion;
        if (const JSONValue* asked = params["protocolVersion"]; asked && asked->string()) {
            const auto& known = supportedProtocolVersions();
            if (std::find(known.begin(), known.end(), *asked->string()) != known.end())
                version = *asked->string();
        }
        return success(*id, JSONValue::object({
                                {"protocolVersion", version},
                                {"capabilities", JSONValue::object({{"tools", JSONValue(JSONValue::Object{})}})},
                                {"serverInfo", JSONValue::object({{"name", name}, {"version", "0.1"}})},
                            }));
    }
    if (method == "ping")
        return success(*id, JSONValue(JSONValue::Object{}));
    if (method == "tools/list") {
        JSONValue::Array list;
        list.reserve(tools.size());
        for (const MCPTool& tool : tools) {
            JSONValue entry = JSONValue::object({
                {"name", tool.name},
                {"description", tool.description},
                {"inputSchema", tool.inputSchema},
            });
            if (tool.alwaysLoad)
                entry.object()->emplace("_meta", JSONValue::object({{"anthropic/alwaysLoad", true}}));
            list.push_back(std::move(entry));
        }
        return success(*id, JSONValue::object({{"tools", JSONValue(std::move(list))}}));
    }
    if (method == "tools/call") {
        const JSONValue* toolName = params["name"];
        if (!toolName || !toolName->string())
            return failure(*id, -32602, "missing tool name");
        const auto tool = std::find_if(tools.begin(), tools.end(), [&](const MCPTool& t) { return t.name == *toolName->string(); });
        if (tool == tools.end())
            return failure(*id, -32602, "Unknown tool: " + *toolName->string());
        const JSONValue* argumentsMember = params["arguments"];
        const MCPToolResult result = call(tool->name, argumentsMember ? *argumentsMember : noParams);
        JSONValue::Array content;
        content.reserve(result.content.size());
        for (const MCPContent& item : result.content)
            content.push_back(contentItem(item));
        return success(*id, JSONValue::object({{"content", JSONValue(std::move(content))}, {"isError", result.isError}}));
    }
    return failure(*id, -32601, "Method not found: " + method);
}

} // namespace tessellon::agents

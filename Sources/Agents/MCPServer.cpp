// SPDX-License-Identifier: MIT
#include "Agents/MCPServer.h"

#include "TessellonCore/Base64.h"

#include <algorithm>

namespace tessellon::agents {

using core::JSONValue;

namespace {

// Members are moved in, not listed: a braced list copies each value, and a result (the tool list,
// a picture) is the largest thing the server writes.
JSONValue success(const JSONValue& id, JSONValue result)
{
    JSONValue::Object reply;
    reply.emplace("jsonrpc", "2.0");
    reply.emplace("id", id);
    reply.emplace("result", std::move(result));
    return JSONValue(std::move(reply));
}

JSONValue objectWith(std::string_view key, JSONValue value)
{
    JSONValue::Object members;
    members.emplace(key, std::move(value));
    return JSONValue(std::move(members));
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
    JSONValue::Object members;
    if (item.kind == MCPContent::Kind::Image) {
        members.emplace("type", "image");
        members.emplace("data", base64(item.data));
        members.emplace("mimeType", item.mimeType);
    } else {
        members.emplace("type", "text");
        members.emplace("text", item.text);
    }
    return JSONValue(std::move(members));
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
            JSONValue::Object entry;
            entry.emplace("name", tool.name);
            entry.emplace("description", tool.description);
            entry.emplace("inputSchema", tool.inputSchema);
            if (tool.alwaysLoad)
                entry.emplace("_meta", objectWith("anthropic/alwaysLoad", true));
            list.emplace_back(std::move(entry));
        }
        return success(*id, objectWith("tools", std::move(list)));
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
        JSONValue::Object answer;
        answer.emplace("content", std::move(content));
        answer.emplace("isError", result.isError);
        return success(*id, JSONValue(std::move(answer)));
    }
    return failure(*id, -32601, "Method not found: " + method);
}

} // namespace tessellon::agents

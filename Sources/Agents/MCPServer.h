// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {

// One tool as the agent sees it.
struct MCPTool {
    std::string name;
    std::string description;
    core::JSONValue inputSchema; // passed through unchanged, never checked against the arguments
    bool alwaysLoad = false;
};

// One piece of a tool's result: text, or a picture with its media type.
struct MCPContent {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    std::string text;      // Text
    std::string data;      // Image: the raw bytes
    std::string mimeType;  // Image

    static MCPContent makeText(std::string text) { return {Kind::Text, std::move(text), {}, {}}; }
    static MCPContent makeImage(std::string bytes, std::string mimeType)
    {
        return {Kind::Image, {}, std::move(bytes), std::move(mimeType)};
    }
    friend bool operator==(const MCPContent&, const MCPContent&) = default;
};

struct MCPToolResult {
    std::vector<MCPContent> content;
    bool isError = false;

    static MCPToolResult text(std::string text, bool isError = false)
    {
        return {{MCPContent::makeText(std::move(text))}, isError};
    }
    friend bool operator==(const MCPToolResult&, const MCPToolResult&) = default;
};

// The protocol core of the tool server: turns one JSON-RPC message into its reply, or none.
// Keeps nothing between messages; `call` must not throw (runners turn failures into results).
struct MCPServer {
    using Call = std::function<MCPToolResult(const std::string& name, const core::JSONValue& arguments)>;

    std::string name;
    std::vector<MCPTool> tools;
    Call call;

    // Protocol versions this server speaks; the client's is echoed only when it is one of them.
    static const std::vector<std::string>& supportedProtocolVersions();
    static constexpr const char* defaultProtocolVersion = "2025-06-18";

    std::optional<core::JSONValue> handle(const core::JSONValue& message) const;
};

} // namespace tessellon::agents

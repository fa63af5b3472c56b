// SPDX-License-Identifier: MIT
#include "ToolServerInvariant.h"

#include "Agents/MCPServer.h"
#include "TessellonCore/JSONValue.h"
#include "TessellonMCP/ToolServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace tessellon::fuzz {

namespace {

using core::JSONValue;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The text of a reply's top-level "id" member as written, up to the next member.
std::optional<std::string> idTextOf(const std::string& reply)
{
    const auto at = reply.find("\"id\":");
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t end = at + 5;
    int depth = 0;
    bool inString = false;
    for (; end < reply.size(); ++end) {
        const char c = reply[end];
        if (inString) {
            if (c == '\\')
                ++end;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                break;
            --depth;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    return reply.substr(at + 5, end - at - 5);
}

} // namespace

std::optional<std::string> checkToolServer(std::string_view bytes)
{
    agents::MCPServer server;
    server.name = "fuzz";
    server.tools = {{"echo", "Says its arguments back.", JSONValue::object({{"type", "object"}}), false}};
    server.call = [](const std::string&, const JSONValue& arguments) {
        return agents::MCPToolResult::text(arguments.write().value_or("?"));
    };

    File input(std::tmpfile());
    File output(std::tmpfile());
    if (!input || !output)
        return std::nullopt; // nothing to judge without files
    std::fwrite(bytes.data(), 1, bytes.size(), input.get());
    std::fflush(input.get());
    std::rewind(input.get());
    mcp::serveMCP(server, ::fileno(input.get()), ::fileno(output.get()));
    std::fflush(output.get());
    std::rewind(output.get());
    std::string written;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, output.get())) > 0;)
        written.append(chunk, n);

    const std::string text(bytes);
    const auto requests = lines(text);
    std::size_t wellFormed = 0; // lines that must be answered
    for (const auto& line : requests) {
        const auto message = JSONValue::parse(line);
        const JSONValue* id = message ? (*message)["id"] : nullptr;
        const JSONValue* method = message ? (*message)["method"] : nullptr;
        if (id && (id->isString() || id->isNumber()) && method && method->isString())
            ++wellFormed;
        // JSON our reader refuses by its limits (nesting, bytes in strings that are not UTF-8) is
        // answered too; the parser here has no depth limit and takes any byte a letter would be.
        std::string letters = line;
        std::replace_if(letters.begin(), letters.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, 'g');
        if (!message && nlohmann::json::accept(letters))
            ++wellFormed;
    }
    const auto replies = lines(written);
    if (replies.size() > requests.size() + 1)
        return "more replies than request lines";
    if (replies.size() < wellFormed)
        return "a well-formed or refused request got no reply";
    for (const auto& reply : replies) {
        const auto idText = idTextOf(reply);
        auto message = JSONValue::parse(reply);
        // An id beyond a double (1e400) is valid JSON that our reader cannot hold: read it as 0.
        if (!message && idText)
            message = JSONValue::parse(std::string(reply).replace(reply.find("\"id\":") + 5, idText->size(), "0"));
        if (!message || !message->isObject())
            return "a reply that is not a JSON object: " + reply.substr(0, 80);
        const JSONValue* version = (*message)["jsonrpc"];
        if (!version || !version->string() || *version->string() != "2.0")
            return "a reply without jsonrpc 2.0";
        if (((*message)["result"] != nullptr) == ((*message)["error"] != nullptr))
            return "a reply with both or neither of result and error";
        // The id goes back as the request wrote it: its text stands in the input.
        if (idText && *idText != "null" && text.find(*idText) == std::string::npos)
            return "an id that the request did not write: " + idText->substr(0, 80);
    }
    return std::nullopt;
}

} // namespace tessellon::fuzz

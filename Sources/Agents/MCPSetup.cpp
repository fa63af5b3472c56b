// SPDX-License-Identifier: MIT
#include "Agents/MCPSetup.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tessellon::agents {

using core::JSONValue;

namespace {

bool isPlainWord(std::string_view word)
{
    if (word.empty())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto length = static_cast<int32_t>(word.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
        if (c < 0x80 && std::string_view("/._-+=:@").find(static_cast<char>(c)) != std::string_view::npos)
            continue;
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) == 0)
            return false;
    }
    return true;
}

std::string commandLine(std::vector<std::string> words, const std::vector<std::string>& server)
{
    words.insert(words.end(), server.begin(), server.end());
    std::string line;
    for (const auto& word : words) {
        if (!line.empty())
            line += ' ';
        line += shellQuoted(word);
    }
    return line;
}

JSONValue stringArray(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end)
{
    JSONValue::Array array;
    for (auto word = begin; word != end; ++word)
        array.emplace_back(*word);
    return array;
}

} // namespace

std::string shellQuoted(std::string_view word)
{
    if (isPlainWord(word))
        return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::optional<MCPSetup> mcpSetup(const AgentInfo& agent, const std::vector<std::string>& server)
{
    if (agent.id == "claude")
        return MCPCommand{commandLine({"claude", "mcp", "add", "--scope", "user", "tessellon", "--"}, server)};
    if (agent.id == "codex")
        return MCPCommand{commandLine({"codex", "mcp", "add", "tessellon", "--"}, server)};
    if (agent.id == "gemini")
        return MCPCommand{commandLine({"gemini", "mcp", "add", "--scope", "user", "tessellon"}, server)};
    if (agent.id == "opencode") {
        return MCPConfig{"~/.config/opencode/opencode.json",
            JSONValue::object({{"mcp", JSONValue::object({{"tessellon", JSONValue::object({
                {"type", "local"},
                {"command", stringArray(server.begin(), server.end())},
            })}})}})};
    }
    if (agent.id == "cursor") {
        const bool empty = server.empty();
        return MCPConfig{"~/.cursor/mcp.json",
            JSONValue::object({{"mcpServers", JSONValue::object({{"tessellon", JSONValue::object({
                {"command", empty ? std::string() : server.front()},
                {"args", stringArray(empty ? server.end() : server.begin() + 1, server.end())},
            })}})}})};
    }
    return std::nullopt;
}

} // namespace tessellon::agents

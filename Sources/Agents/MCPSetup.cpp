// SPDX-License-Identifier: MIT
#include "Agents/MCPSetup.h"

#include <cstdlib>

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

std::string commandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words) {
        if (!line.empty())
            line += ' ';
        line += shellQuoted(word);
    }
    return line;
}

// The agent's command, each variable as its option ("-e NAME=value"), the server's name, the
// separator when the agent wants one, then the server's own words.
std::string commandLine(std::vector<std::string> words, const std::string& option, const EnvironmentList& environment,
    std::optional<std::string> separator, const std::vector<std::string>& server)
{
    for (const auto& [name, value] : environment) {
        words.push_back(option);
        words.push_back(name + "=" + value);
    }
    words.emplace_back("tessellon");
    if (separator)
        words.push_back(*separator);
    words.insert(words.end(), server.begin(), server.end());
    return commandLine(words);
}

JSONValue variables(const EnvironmentList& environment)
{
    JSONValue::Object object;
    for (const auto& [name, value] : environment)
        object.insert_or_assign(name, value);
    return object;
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

std::optional<MCPSetup> mcpSetup(const AgentInfo& agent, const std::vector<std::string>& server, const EnvironmentList& environment)
{
    if (agent.id == "claude")
        return MCPCommand{commandLine({"claude", "mcp", "add", "--scope", "user"}, "-e", environment, "--", server)};
    if (agent.id == "codex")
        return MCPCommand{commandLine({"codex", "mcp", "add"}, "--env", environment, "--", server)};
    if (agent.id == "gemini")
        return MCPCommand{commandLine({"gemini", "mcp", "add", "--scope", "user"}, "-e", environment, std::nullopt, server)};
    if (agent.id == "opencode") {
        JSONValue::Object entry{
            {"type", "local"},
            {"command", stringArray(server.begin(), server.end())},
        };
        if (!environment.empty())
            entry.emplace("environment", variables(environment));
        return MCPConfig{"~/.config/opencode/opencode.json",
            JSONValue::object({{"mcp", JSONValue::object({{"tessellon", JSONValue(std::move(entry))}})}})};
    }
    if (agent.id == "cursor") {
        const bool empty = server.empty();
        JSONValue::Object entry{
            {"command", empty ? std::string() : server.front()},
            {"args", stringArray(empty ? server.end() : server.begin() + 1, server.end())},
        };
        if (!environment.empty())
            entry.emplace("env", variables(environment));
        return MCPConfig{"~/.cursor/mcp.json",
            JSONValue::object({{"mcpServers", JSONValue::object({{"tessellon", JSONValue(std::move(entry))}})}})};
    }
    return std::nullopt;
}

EnvironmentList toolServerEnvironment()
{
    EnvironmentList environment;
    for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            environment.emplace_back(name, value);
    }
    return environment;
}

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
#include "Agents/MCPSetup.h"

#include <gtest/gtest.h>

using namespace tessellon::agents;
using tessellon::core::JSONValue;

namespace {

AgentInfo agent(const std::string& id)
{
    return {id, id, {id}, std::nullopt};
}

const std::vector<std::string> usual{"/opt/Tessellon/bin/tessellon", "mcp", "--widgets"};
const std::vector<std::string> spaced{"/home/ann/My Apps/tessellon", "mcp", "--widgets"};

struct SetupCase {
    const char* name;
    std::string agent;
    std::vector<std::string> server;
    std::optional<MCPSetup> expected;
};

void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetupTable : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupTable, DescribesTheRegistration)
{
    const auto& c = GetParam();
    EXPECT_EQ(mcpSetup(agent(c.agent), c.server), c.expected);
}

MCPSetup config(const std::string& file, const std::string& json)
{
    MCPConfig setup{file, JSONValue()};
    if (auto parsed = JSONValue::parse(json))
        setup.json = std::move(*parsed);
    else
        ADD_FAILURE() << "not JSON: " << json;
    return setup;
}

INSTANTIATE_TEST_SUITE_P(MCPSetup, SetupTable,
    ::testing::Values(
        SetupCase{"ClaudeUsual", "claude", usual,
            MCPCommand{"claude mcp add --scope user tessellon -- /opt/Tessellon/bin/tessellon mcp --widgets"}},
        SetupCase{"ClaudePathWithSpace", "claude", spaced,
            MCPCommand{"claude mcp add --scope user tessellon -- '/home/ann/My Apps/tessellon' mcp --widgets"}},
        SetupCase{"Codex", "codex", usual, MCPCommand{"codex mcp add tessellon -- /opt/Tessellon/bin/tessellon mcp --widgets"}},
        SetupCase{"GeminiHasNoDoubleDash", "gemini", usual,
            MCPCommand{"gemini mcp add --scope user tessellon /opt/Tessellon/bin/tessellon mcp --widgets"}},
        SetupCase{"EmptyWordKeepsItsPlace", "codex", {"/bin/t", "", "x"}, MCPCommand{"codex mcp add tessellon -- /bin/t '' x"}},
        SetupCase{"OpenCode", "opencode", usual,
            config("~/.config/opencode/opencode.json",
                R"({"mcp":{"tessellon":{"type":"local","command":["/opt/Tessellon/bin/tessellon","mcp","--widgets"]}}})")},
        SetupCase{"OpenCodeOneWord", "opencode", {"/bin/t"},
            config("~/.config/opencode/opencode.json", R"({"mcp":{"tessellon":{"type":"local","command":["/bin/t"]}}})")},
        SetupCase{"Cursor", "cursor", usual,
            config("~/.cursor/mcp.json",
                R"({"mcpServers":{"tessellon":{"command":"/opt/Tessellon/bin/tessellon","args":["mcp","--widgets"]}}})")},
        SetupCase{"CursorOneWord", "cursor", {"/bin/t"},
            config("~/.cursor/mcp.json", R"({"mcpServers":{"tessellon":{"command":"/bin/t","args":[]}}})")},
        SetupCase{"CursorNoWords", "cursor", {}, config("~/.cursor/mcp.json", R"({"mcpServers":{"tessellon":{"command":"","args":[]}}})")},
        SetupCase{"CopilotHasNone", "copilot", usual, std::nullopt},
        SetupCase{"UnknownHasNone", "other", usual, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The session's bus and runtime folder ride along, for agents that pass their tool servers only a
// few variables of their own environment.
const EnvironmentList session{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}};

struct EnvironmentCase {
    const char* name;
    std::string agent;
    MCPSetup expected;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnvironmentTable : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentTable, CarriesTheVariablesTheServerNeeds)
{
    EXPECT_EQ(mcpSetup(agent(GetParam().agent), usual, session), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(MCPSetup, EnvironmentTable,
    ::testing::Values(
        EnvironmentCase{"Claude", "claude",
            MCPCommand{"claude mcp add --scope user -e XDG_RUNTIME_DIR=/run/user/1000 -e "
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus tessellon -- "
                       "/opt/Tessellon/bin/tessellon mcp --widgets"}},
        EnvironmentCase{"Codex", "codex",
            MCPCommand{"codex mcp add --env XDG_RUNTIME_DIR=/run/user/1000 --env "
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus tessellon -- "
                       "/opt/Tessellon/bin/tessellon mcp --widgets"}},
        EnvironmentCase{"Gemini", "gemini",
            MCPCommand{"gemini mcp add --scope user -e XDG_RUNTIME_DIR=/run/user/1000 -e "
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus tessellon "
                       "/opt/Tessellon/bin/tessellon mcp --widgets"}},
        EnvironmentCase{"OpenCode", "opencode",
            config("~/.config/opencode/opencode.json",
                R"({"mcp":{"tessellon":{"type":"local","command":["/opt/Tessellon/bin/tessellon","mcp","--widgets"],
                "environment":{"XDG_RUNTIME_DIR":"/run/user/1000","DBUS_SESSION_BUS_ADDRESS":"unix:path=/run/user/1000/bus"}}}})")},
        EnvironmentCase{"Cursor", "cursor",
            config("~/.cursor/mcp.json",
                R"({"mcpServers":{"tessellon":{"command":"/opt/Tessellon/bin/tessellon","args":["mcp","--widgets"],
                "env":{"XDG_RUNTIME_DIR":"/run/user/1000","DBUS_SESSION_BUS_ADDRESS":"unix:path=/run/user/1000/bus"}}}})")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct QuoteCase {
    const char* word;
    const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os)
{
    static const char digits[] = "0123456789abcdef";
    for (const char* at = c.word; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte > 0x20 && byte < 0x7f)
            *os << *at;
        else
            *os << "\\x" << digits[byte >> 4] << digits[byte & 15];
    }
}

class QuoteTable : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTable, QuotesForPosixShell)
{
    EXPECT_EQ(shellQuoted(GetParam().word), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(MCPSetup, QuoteTable,
    ::testing::Values(
        QuoteCase{"/usr/bin/tessellon", "/usr/bin/tessellon"},
        QuoteCase{"a.b_c-d+e=f:g@h", "a.b_c-d+e=f:g@h"},
        QuoteCase{"Café", "Café"},
        QuoteCase{"数据٣", "数据٣"},
        QuoteCase{"", "''"},
        QuoteCase{"two words", "'two words'"},
        QuoteCase{"/Users/o'neil/t", "'/Users/o'\\''neil/t'"},
        QuoteCase{"$HOME", "'$HOME'"},
        QuoteCase{"~/x", "'~/x'"},
        QuoteCase{"a;rm -rf", "'a;rm -rf'"},
        QuoteCase{"line\nbreak", "'line\nbreak'"},
        QuoteCase{"\xff", "'\xff'"}));

} // namespace

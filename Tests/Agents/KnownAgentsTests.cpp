// SPDX-License-Identifier: MIT
#include "Agents/KnownAgents.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tessellon::agents;

namespace {

// Records every program it is asked about, in order.
struct Installed {
    std::set<std::string> programs;
    std::vector<std::string> asked;
    ProgramTest test()
    {
        return [this](std::string_view program) {
            asked.emplace_back(program);
            return programs.count(std::string(program)) > 0;
        };
    }
};

std::vector<std::string> ids(const std::vector<AgentInfo>& agents)
{
    std::vector<std::string> result;
    for (const auto& agent : agents)
        result.push_back(agent.id);
    return result;
}

const std::string nodeGuide = "https://nodejs.org/en/download";

struct DetectCase {
    const char* name;
    std::set<std::string> installed;
    std::vector<std::string> detected;
    std::vector<std::string> asked;
    std::string claudeGuide; // empty when Claude Code is installed
};

void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectTable : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, FindsAgentsThatMissNothing)
{
    const auto& c = GetParam();
    Installed installed{c.installed, {}};
    const auto known = knownAgents(installed.test());
    EXPECT_EQ(installed.asked, c.asked);
    ASSERT_EQ(known.size(), 6u);
    EXPECT_EQ(known[0].installGuide.value_or(""), c.claudeGuide);
    Installed again{c.installed, {}};
    EXPECT_EQ(ids(detectAgents(again.test())), c.detected);
}

INSTANTIATE_TEST_SUITE_P(KnownAgents, DetectTable,
    ::testing::Values(
        DetectCase{"GeminiAndCopilot", {"gemini", "copilot"}, {"gemini", "copilot"},
            {"claude", "codex", "gemini", "opencode", "cursor-agent", "copilot"},
            "https://docs.claude.com/en/docs/claude-code/setup"},
        DetectCase{"ClaudeWithoutNode", {"claude"}, {},
            {"claude", "npx", "codex", "gemini", "opencode", "cursor-agent", "copilot"}, nodeGuide},
        DetectCase{"NodeWithoutClaude", {"npx"}, {},
            {"claude", "codex", "gemini", "opencode", "cursor-agent", "copilot"},
            "https://docs.claude.com/en/docs/claude-code/setup"},
        DetectCase{"Everything", {"claude", "codex", "npx", "gemini", "opencode", "cursor-agent", "copilot"},
            {"claude", "codex", "gemini", "opencode", "cursor", "copilot"},
            {"claude", "npx", "codex", "npx", "gemini", "opencode", "cursor-agent", "copilot"}, ""},
        DetectCase{"CursorIsNotCursorAgent", {"cursor"}, {},
            {"claude", "codex", "gemini", "opencode", "cursor-agent", "copilot"},
            "https://docs.claude.com/en/docs/claude-code/setup"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KnownAgents, NothingInstalledPointsEachAgentToItsOwnProgram)
{
    const auto known = knownAgents([](std::string_view) { return false; });
    ASSERT_EQ(known.size(), 6u);
    for (const auto& agent : known) {
        ASSERT_TRUE(agent.installGuide) << agent.agent.id;
        EXPECT_NE(*agent.installGuide, nodeGuide) << agent.agent.id;
    }
    EXPECT_EQ(known[0].agent, (AgentInfo{"claude", "Claude Code", {"npx", "-y", "@agentclientprotocol/claude-agent-acp"}, "#D97757"}));
    EXPECT_EQ(known[4].agent.command, (std::vector<std::string>{"cursor-agent", "acp"}));
}

} // namespace

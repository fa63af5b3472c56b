// SPDX-License-Identifier: MIT
#include "Agents/KnownAgents.h"
#include "Agents/ShellPath.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    [](const auto& testCase) { return std::string(testCase.param.name); });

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

// Agents installed where their installers put them are found even when the login shell's own
// search path does not name those folders.
TEST(KnownAgents, DetectsProgramsInTheAgentFoldersOfAFakeHome)
{
    tessellon::testing::TemporaryFolder folder;
    const std::string home = (folder / "home").string();
    for (const char* program : {"home/.local/bin/gemini", "home/.npm-global/bin/npx", "home/.claude/local/claude", "shell"}) {
        const auto file = folder.write(program, "#!/bin/sh\nprintf '__PATH__/nowhere__PATH__'\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    const std::string path = loginShellPath({home, (folder / "shell").string(), std::chrono::milliseconds(2000)});
    EXPECT_EQ(path.rfind("/nowhere:", 0), 0u) << path;

    const auto found = detectAgents([&](std::string_view program) { return isInstalled(program, path); });
    // Agents installed on this machine itself may be found too.
    const auto names = ids(found);
    EXPECT_NE(std::find(names.begin(), names.end(), "claude"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "gemini"), names.end());
}

} // namespace

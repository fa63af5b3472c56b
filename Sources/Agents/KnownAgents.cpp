// SPDX-License-Identifier: MIT
#include "Agents/KnownAgents.h"

namespace tessellon::agents {

namespace {

struct Need {
    std::string command;
    std::string guide;
};

struct Entry {
    AgentInfo info;
    std::vector<Need> needs;
};

const std::vector<Entry>& table()
{
    static const std::vector<Entry> entries = [] {
        const Need node{"npx", "https://nodejs.org/en/download"};
        return std::vector<Entry>{
            {{"claude", "Claude Code", {"npx", "-y", "@agentclientprotocol/claude-agent-acp"}, "#D97757"},
                {{"claude", "https://docs.claude.com/en/docs/claude-code/setup"}, node}},
            {{"codex", "Codex", {"npx", "-y", "@agentclientprotocol/codex-acp"}, std::nullopt},
                {{"codex", "https://developers.openai.com/codex/cli"}, node}},
            {{"gemini", "Gemini CLI", {"gemini", "--acp"}, "#4796E3"},
                {{"gemini", "https://github.com/google-gemini/gemini-cli"}}},
            {{"opencode", "OpenCode", {"opencode", "acp"}, std::nullopt},
                {{"opencode", "https://opencode.ai/docs/"}}},
            {{"cursor", "Cursor", {"cursor-agent", "acp"}, std::nullopt},
                {{"cursor-agent", "https://cursor.com/docs/cli/installation"}}},
            {{"copilot", "Copilot", {"copilot", "--acp"}, std::nullopt},
                {{"copilot", "https://docs.github.com/en/copilot/how-tos/set-up/install-copilot-cli"}}},
        };
    }();
    return entries;
}

} // namespace

std::vector<KnownAgent> knownAgents(const ProgramTest& has)
{
    std::vector<KnownAgent> agents;
    for (const auto& entry : table()) {
        KnownAgent known{entry.info, std::nullopt};
        for (const auto& need : entry.needs) {
            if (!has(need.command)) {
                known.installGuide = need.guide;
                break;
            }
        }
        agents.push_back(std::move(known));
    }
    return agents;
}

std::vector<AgentInfo> detectAgents(const ProgramTest& has)
{
    std::vector<AgentInfo> installed;
    for (auto& known : knownAgents(has)) {
        if (!known.installGuide)
            installed.push_back(std::move(known.agent));
    }
    return installed;
}

} // namespace tessellon::agents

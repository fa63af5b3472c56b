// SPDX-License-Identifier: MIT
#include "TessellonMCP/MCPMode.h"

#include <gtest/gtest.h>

using tessellon::mcp::MCPMode;
using tessellon::mcp::parseMCPMode;

namespace {

struct ModeCase {
    std::vector<std::string> arguments;
    std::optional<MCPMode> mode;
};

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, ChoosesTheToolSet)
{
    EXPECT_EQ(parseMCPMode(GetParam().arguments), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(MCPMode, ModeTable,
    ::testing::Values(ModeCase{{"mcp"}, MCPMode::chat}, ModeCase{{"mcp", "--widgets"}, MCPMode::widgets},
        ModeCase{{"mcp", "--explore"}, MCPMode::explore}, ModeCase{{"mcp", "--widgets", "--explore"}, MCPMode::explore},
        ModeCase{{"mcp", "--other", "x"}, MCPMode::chat}, ModeCase{{"--explore", "mcp"}, std::nullopt},
        ModeCase{{"MCP"}, std::nullopt}, ModeCase{{}, std::nullopt}, ModeCase{{"--background"}, std::nullopt}));

} // namespace

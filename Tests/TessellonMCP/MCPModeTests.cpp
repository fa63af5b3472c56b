// SPDX-License-Identifier: MIT
#include "TessellonMCP/MCPMode.h"

#include <gtest/gtest.h>

using tessellon::mcp::MCPMode;
using tessellon::mcp::parseMCPMode;

namespace {

struct Case {
    std::vector<std::string> arguments;
    std::optional<MCPMode> mode;
};

class ModeTable : public ::testing::TestWithParam<Case> {};

TEST_P(ModeTable, ChoosesTheToolSet)
{
    EXPECT_EQ(parseMCPMode(GetParam().arguments), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(MCPMode, ModeTable,
    ::testing::Values(Case{{"mcp"}, MCPMode::chat}, Case{{"mcp", "--widgets"}, MCPMode::widgets},
        Case{{"mcp", "--explore"}, MCPMode::explore}, Case{{"mcp", "--widgets", "--explore"}, MCPMode::explore},
        Case{{"mcp", "--other", "x"}, MCPMode::chat}, Case{{"--explore", "mcp"}, std::nullopt},
        Case{{"MCP"}, std::nullopt}, Case{{}, std::nullopt}, Case{{"--background"}, std::nullopt}));

} // namespace

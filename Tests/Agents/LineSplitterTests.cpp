// SPDX-License-Identifier: MIT
#include "Agents/LineSplitter.h"

#include <gtest/gtest.h>

using tessellon::agents::LineSplitter;

namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::size_t pending;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, CutsLinesAcrossChunks)
{
    LineSplitter splitter(8);
    std::vector<std::string> lines;
    for (const auto& chunk : GetParam().chunks) {
        for (auto& line : splitter.feed(chunk))
            lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(splitter.pendingSize(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(LineSplitter, SplitTable,
    ::testing::Values(
        SplitCase{"SeveralInOneChunk", {"a\nbb\n\nc"}, {"a", "bb", ""}, 1},
        SplitCase{"SplitOverChunks", {"ab", "", "c", "d\ne"}, {"abcd"}, 1},
        SplitCase{"ExactlyAtLimit", {"12345678\n"}, {"12345678"}, 0},
        SplitCase{"OverLimitDroppedInOneChunk", {"123456789\nok\n"}, {"ok"}, 0},
        SplitCase{"OverLimitDroppedAcrossChunks", {"12345", "6789", "abc", "\nok\n"}, {"ok"}, 0},
        SplitCase{"DroppingHoldsNothing", {"123456789", "xxxxxxxx"}, {}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace

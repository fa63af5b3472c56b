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

// A reader that answers every line sees a dropped one's bytes as they pass and its end, in the
// order of the stream, without the splitter holding it.
TEST(LineSplitter, HandsOnADroppedLinesBytesInOrder)
{
    LineSplitter splitter(8);
    std::vector<std::string> events;
    const LineSplitter::Handlers handlers{
        [&](std::string&& line) { events.push_back("line " + line); },
        [&](std::string_view bytes) {
            if (events.empty() || events.back().rfind("bytes ", 0) != 0)
                events.emplace_back("bytes ");
            events.back() += bytes;
        },
        [&] { events.emplace_back("end"); }};
    for (const char* chunk : {"a\n1234", "5678", "9abc", "\nok\n0123456789\nb"})
        splitter.feed(chunk, handlers);
    EXPECT_LE(splitter.pendingSize(), 8u);
    splitter.feed("\n", handlers);
    EXPECT_EQ(events, (std::vector<std::string>{"line a", "bytes 123456789abc", "end", "line ok", "bytes 0123456789", "end", "line b"}));
}

} // namespace

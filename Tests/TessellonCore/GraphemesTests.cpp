// SPDX-License-Identifier: MIT
#include "TessellonCore/Graphemes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Graphemes = tessellon::core::Graphemes;

namespace {

struct CutCase {
    const char* name;
    std::string text;
    std::size_t count;
    std::string cut; // with "~" as the mark
    std::size_t characters;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

class GraphemeCut : public testing::TestWithParam<CutCase> {};

TEST_P(GraphemeCut, CountsUserPerceivedCharacters)
{
    const auto& c = GetParam();
    EXPECT_EQ(Graphemes::cut(c.text, c.count, "~"), c.cut);
    EXPECT_EQ(Graphemes::boundaries(c.text).size() - 1, c.characters);
}

const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character of five code points
const std::string flag = "\U0001F1E9\U0001F1EA";

INSTANTIATE_TEST_SUITE_P(Cases, GraphemeCut,
    testing::Values(CutCase{"ASCIIShorter", "abc", 5, "abc", 3}, CutCase{"ASCIIExact", "abcde", 5, "abcde", 5},
        CutCase{"ASCIILonger", "abcdef", 5, "abcde~", 6}, CutCase{"Nothing", "abc", 0, "~", 3},
        CutCase{"Empty", "", 3, "", 0},
        // An accent after the cut belongs to the character before it.
        CutCase{"CombiningMarkAfterTheCut", "abe\u0301z", 3, "abe\u0301~", 4},
        CutCase{"CarriageReturnLineFeedIsOne", "a\r\nb", 2, "a\r\n~", 3},
        CutCase{"JoinedEmoji", family + family + "x", 2, family + family + "~", 3},
        CutCase{"FlagsPairUp", flag + flag, 1, flag + "~", 2}),
    [](const testing::TestParamInfo<CutCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

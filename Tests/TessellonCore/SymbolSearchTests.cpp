// SPDX-License-Identifier: MIT
#include "TessellonCore/SymbolSearch.h"

#include <gtest/gtest.h>

using tessellon::core::searchSymbols;
using tessellon::core::SymbolEntry;

namespace {

using Names = std::vector<std::string>;

struct EntryCase {
    const char* name;
    Names parts;
};

TEST(SymbolEntry, SplitsTheNameAtDotsDroppingEmptyPieces)
{
    const EntryCase cases[] = {
        {"square.and.arrow.up", {"square", "and", "arrow", "up"}},
        {"single", {"single"}},
        {"", {}},
        {".a..b.", {"a", "b"}},
        {"...", {}},
    };
    for (const auto& c : cases) {
        const SymbolEntry entry(c.name, {"Kept", "as is"});
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.parts, c.parts) << c.name;
        EXPECT_EQ(entry.words, (Names{"Kept", "as is"}));
    }
}

struct SearchCase {
    const char* name;
    std::string query;
    std::vector<SymbolEntry> entries;
    std::size_t limit;
    Names expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SymbolSearchTable : public testing::TestWithParam<SearchCase> {};

TEST_P(SymbolSearchTable, RanksMatchingNames)
{
    const auto& c = GetParam();
    EXPECT_EQ(searchSymbols(c.query, c.entries, c.limit), c.expected);
}

const std::vector<SymbolEntry> arrows = {
    {"arrowshape.up", {}},
    {"square.and.arrow.up", {"share", "export"}},
    {"arrow.down", {}},
    {"arrow.up", {}},
    {"cup.and.saucer", {"coffee"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SymbolSearchTable,
    testing::Values(
        SearchCase{"emptyQuery", "", arrows, 160, {}},
        SearchCase{"whitespaceOnlyQuery", " \t\n\u2003 ", arrows, 160, {}},
        // Exact parts score 0 (shorter name first), a part prefix scores 1; arrow.down has no "up".
        SearchCase{"allTermsMustMatch", "arrow up", arrows, 160, {"arrow.up", "square.and.arrow.up", "arrowshape.up"}},
        SearchCase{"anyUnicodeWhitespaceSplits", "arrow\u2003up\n", arrows, 160,
            {"arrow.up", "square.and.arrow.up", "arrowshape.up"}},
        SearchCase{"twoLetterTermInsideAPartDrops", "ow", arrows, 160, {}},
        SearchCase{"threeLetterTermInsideAPartMatches", "row", arrows, 160,
            {"arrow.up", "arrow.down", "arrowshape.up", "square.and.arrow.up"}},
        SearchCase{"insideNeverSearchesWords", "ffee", arrows, 160, {}},
        SearchCase{"wordEqualScoresZero", "coffee", arrows, 160, {"cup.and.saucer"}},
        // "sha": exact word (0) before part prefix (1) before word prefix (2).
        SearchCase{"ruleOrder", "sha",
            {{"sharpie.long", {}}, {"dots", {"shadow"}}, {"pen.tip", {"sha"}}}, 160, {"pen.tip", "sharpie.long", "dots"}},
        SearchCase{"partPrefixBeatsWordPrefix", "s",
            {{"dots", {"shadow"}}, {"sun.max", {}}}, 160, {"sun.max", "dots"}},
        SearchCase{"scoresAddUp", "arr sq",
            {{"square.and.arrow.up", {}}, {"xx.sq", {"arrr"}}, {"arr.square", {}}}, 160,
            {"arr.square", "xx.sq", "square.and.arrow.up"}},
        SearchCase{"equalScoreShorterNameThenGivenOrder", "star",
            {{"star.fill", {}}, {"star", {}}, {"star.slash", {}}, {"star.wave", {}}}, 160,
            {"star", "star.fill", "star.wave", "star.slash"}},
        SearchCase{"upperCaseQueryIsLowered", "ARROW Up", arrows, 160, {"arrow.up", "square.and.arrow.up", "arrowshape.up"}},
        SearchCase{"upperCaseWordNeverMatches", "Share", {{"square.and.arrow.up", {"Share"}}}, 160, {}},
        SearchCase{"upperCasePartNeverMatches", "bolt", {{"Bolt.fill", {}}}, 160, {}},
        SearchCase{"nonASCIIQueryIsLowered", "\u00c9CLAIR", {{"\u00e9clair", {}}}, 160, {"\u00e9clair"}},
        SearchCase{"limitZero", "arrow", arrows, 0, {}},
        SearchCase{"limitCuts", "arrow", arrows, 2, {"arrow.up", "arrow.down"}},
        SearchCase{"limitAboveMatchesGivesAll", "arrow", arrows, 99,
            {"arrow.up", "arrow.down", "square.and.arrow.up", "arrowshape.up"}},
        // Two characters in three bytes: too short to be found inside a part.
        SearchCase{"characterCountNotBytesForInside", "\u00e9e", {{"n\u00e9e", {}}}, 160, {}},
        // 7 characters in 10 bytes sorts before 8 ASCII characters.
        SearchCase{"nameLengthInCharacters", "dot", {{"zzzz.dot", {}}, {"\u00e9\u00e9\u00e9.dot", {}}}, 160,
            {"\u00e9\u00e9\u00e9.dot", "zzzz.dot"}},
        // "e" followed by a combining accent is another character than "e".
        SearchCase{"prefixMustEndOnACharacter", "e", {{"e\u0301clair", {}}}, 160, {}},
        SearchCase{"insideAfterACombinedCharacter", "clair", {{"e\u0301clair.x", {}}, {"eclair.y", {}}}, 160,
            {"e\u0301clair.x", "eclair.y"}},
        SearchCase{"insideSkipsAMatchSplittingACharacter", "abc", {{"xabc\u0301abc", {}}, {"xabc\u0301", {}}}, 160,
            {"xabc\u0301abc"}}),
    [](const testing::TestParamInfo<SearchCase>& testCase) { return testCase.param.name; });

} // namespace

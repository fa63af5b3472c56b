// SPDX-License-Identifier: MIT
#include "IslandSpec/TextFolding.h"

#include <gtest/gtest.h>

using namespace tessellon::spec;

namespace {

struct FoldCase {
    const char* text;
    const char* folded;
};

class TextFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(TextFold, IgnoresCaseAndAccents)
{
    EXPECT_EQ(folded(GetParam().text), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(TextFolding, TextFold,
    ::testing::Values(FoldCase{"Next Meeting", "next meeting"}, FoldCase{"", ""}, FoldCase{"CAFÉ", "cafe"},
        FoldCase{"Cafe\u0301", "cafe"}, FoldCase{"Ångström", "angstrom"}, FoldCase{"Straße", "strasse"},
        FoldCase{"İstanbul", "istanbul"}, FoldCase{"ΣΟΦΊΑ", "σοφια"}, FoldCase{"東京", "東京"},
        FoldCase{"naïve-2", "naive-2"}));

TEST(TextFolding, RunsKeepMarksWithTheirLetter)
{
    EXPECT_EQ(letterNumberRuns("e\u0301t\u00e9 -- 2x!"), (std::vector<std::string_view>{"e\u0301t\u00e9", "2x"}));
    EXPECT_EQ(letterNumberRuns("\u0301a"), (std::vector<std::string_view>{"a"}));
    EXPECT_TRUE(letterNumberRuns("?! ").empty());
    EXPECT_EQ(firstCharacter("e\u0301x"), "e\u0301");
    EXPECT_EQ(initials("next meeting"), "nm");
    EXPECT_EQ(initials("\u00e9t\u00e9 -- e\u0301cole 2nd"), "\u00e9e\u03012");
    EXPECT_TRUE(followsLetterOrNumber("ae\u0301x", 4));
    EXPECT_FALSE(followsLetterOrNumber("a x", 2));
    EXPECT_FALSE(followsLetterOrNumber("x", 0));
}

} // namespace

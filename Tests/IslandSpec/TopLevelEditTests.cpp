// SPDX-License-Identifier: MIT
#include "IslandSpec/TopLevelEdit.h"

#include <gtest/gtest.h>

#include <limits>

using tessellon::core::JSONValue;
using tessellon::spec::settingTopLevel;

namespace {

struct EditCase {
    const char* name;
    const char* key;
    JSONValue value;
    std::string text;
    std::string expected;
};

class TopLevelEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(TopLevelEdit, EditsOnlyTheValue)
{
    const auto& c = GetParam();
    EXPECT_EQ(settingTopLevel(c.key, c.value, c.text), c.expected);
}

const std::string timerWidget = "{\n  \"id\": \"timer\",\n  \"initial\": \"start\",\n"
                           "  \"states\": {\"start\": {\"name\": \"inner\"}}\n}\n";

INSTANTIATE_TEST_SUITE_P(TopLevelEdit, TopLevelEdit,
    ::testing::Values(
        EditCase{"InsertsAfterTheIdOnItsLine", "name", "Timer", timerWidget,
            "{\n  \"id\": \"timer\", \"name\": \"Timer\",\n  \"initial\": \"start\",\n"
            "  \"states\": {\"start\": {\"name\": \"inner\"}}\n}\n"},
        EditCase{"ReplacesOnlyTheTopLevelValue", "name", "New",
            "{\"states\": {\"a\": {\"name\": \"x\"}}, \"id\": \"t\",\t\"name\" :  \"Old\"  , \"z\": 1}",
            "{\"states\": {\"a\": {\"name\": \"x\"}}, \"id\": \"t\",\t\"name\" :  \"New\"  , \"z\": 1}"},
        EditCase{"SkipsStringsWithBracketsAndEscapedQuotes", "icon", "star",
            "{\"id\": \"t\", \"states\": {\"s\": {\"text\": \"} ] \\\" { [\"}}, \"icon\": \"old\"}",
            "{\"id\": \"t\", \"states\": {\"s\": {\"text\": \"} ] \\\" { [\"}}, \"icon\": \"star\"}"},
        EditCase{"WritesTrue", "only_when_opened", true, "{\"id\": \"t\", \"only_when_opened\": false}",
            "{\"id\": \"t\", \"only_when_opened\": true}"},
        EditCase{"WritesSlashesPlain", "icon", "sf/bolt.fill", "{\"id\":\"t\"}", "{\"id\":\"t\", \"icon\": \"sf/bolt.fill\"}"},
        EditCase{"WritesNull", "description", nullptr, "{\"id\": 1, \"description\": \"d\"}",
            "{\"id\": 1, \"description\": null}"},
        EditCase{"WritesObjectsSortedAndCompact", "preview", JSONValue::object({{"z", 1}, {"a", JSONValue::array({true})}}),
            "{\"id\": \"t\"}", "{\"id\": \"t\", \"preview\": {\"a\":[true],\"z\":1}}"},
        EditCase{"WritesAnInfiniteNumberAsNull", "priority", std::numeric_limits<double>::infinity(),
            "{\"id\": \"t\", \"priority\": 2}", "{\"id\": \"t\", \"priority\": null}"},
        EditCase{"ReplacesANumberBeforeAClosingBrace", "priority", 3, "{\"id\":\"t\",\"priority\":12}",
            "{\"id\":\"t\",\"priority\":3}"},
        EditCase{"ReplacesTheFirstOfTwo", "name", "N", "{\"name\": \"a\", \"id\": \"t\", \"name\": \"b\"}",
            "{\"name\": \"N\", \"id\": \"t\", \"name\": \"b\"}"},
        EditCase{"InsertsAfterTheLastOfTwoIds", "name", "N", "{\"id\": \"a\", \"id\": \"b\"}",
            "{\"id\": \"a\", \"id\": \"b\", \"name\": \"N\"}"},
        EditCase{"AnEscapedNameIsAnotherName", "name", "N", "{\"\\u0069\\u0064\": \"t\", \"id\": \"u\"}",
            "{\"\\u0069\\u0064\": \"t\", \"id\": \"u\", \"name\": \"N\"}"},
        EditCase{"UnicodeSpaceBetweenTokens", "name", "N", "{\u00A0\"id\"\u2028:\u3000\"t\"\u00A0}",
            "{\u00A0\"id\"\u2028:\u3000\"t\", \"name\": \"N\"\u00A0}"},
        EditCase{"EditsTheFirstObjectOfAnArray", "name", "N", "[{\"id\": \"a\"}, {\"id\": \"b\"}]",
            "[{\"id\": \"a\", \"name\": \"N\"}, {\"id\": \"b\"}]"},
        EditCase{"BreakBeforeTheMemberInsertsAfterId", "name", "N", "{\"id\": \"t\" \"name\": \"old\"}",
            "{\"id\": \"t\", \"name\": \"N\" \"name\": \"old\"}"},
        EditCase{"NoBrace", "name", "N", "", ""},
        EditCase{"ArrayOfNumbers", "name", "N", "[1, 2]", "[1, 2]"},
        EditCase{"NoIdAndNoMember", "name", "N", "{\"initial\": \"s\", \"states\": {\"id\": 1}}",
            "{\"initial\": \"s\", \"states\": {\"id\": 1}}"},
        EditCase{"BreaksOffBeforeTheValue", "name", "N", "{\"id\": ", "{\"id\": "},
        EditCase{"BreaksOffInsideAName", "name", "N", "{\"id\": \"t\", \"na", "{\"id\": \"t\", \"name\": \"N\", \"na"},
        EditCase{"UnclosedNestedObjectEndsTheText", "name", "N", "{\"id\": \"t\", \"states\": {\"a\": [",
            "{\"id\": \"t\", \"name\": \"N\", \"states\": {\"a\": ["}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace

// SPDX-License-Identifier: MIT
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

using tessellon::core::JSONValue;

namespace {

struct ParseCase {
    const char* text;
    std::optional<JSONValue> expected;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ReadsEachKindOrNothing)
{
    const auto& c = GetParam();
    const auto parsed = JSONValue::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
        EXPECT_EQ(*parsed, *c.expected) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(JSONValue, ParseTable,
    ::testing::Values(
        ParseCase{"5", JSONValue(5)},
        ParseCase{"\"a\"", JSONValue("a")},
        ParseCase{"null", JSONValue()},
        ParseCase{"true", JSONValue(true)},
        ParseCase{"false", JSONValue(false)},
        ParseCase{"-12.5e1", JSONValue(-125.0)},
        ParseCase{"18446744073709551615", JSONValue(18446744073709551615.0)},
        ParseCase{" [1, \"x\", null, {\"k\": [true]}] ", JSONValue::array({1, "x", nullptr, JSONValue::object({{"k", JSONValue::array({true})}})})},
        ParseCase{"{\"a\":1,\"a\":2}", JSONValue::object({{"a", 2}})},
        ParseCase{"\"\\u00e9\\n\"", JSONValue("\xc3\xa9\n")},
        ParseCase{"", std::nullopt},
        ParseCase{"[1,", std::nullopt},
        ParseCase{"not json", std::nullopt},
        ParseCase{"{\"a\":1} trailing", std::nullopt},
        ParseCase{"\"\xff\"", std::nullopt},
        ParseCase{"{'a':1}", std::nullopt},
        ParseCase{"[1,2,]", std::nullopt}));

TEST(JSONValue, BooleansAndNumbersStayApart)
{
    EXPECT_NE(*JSONValue::parse("true"), JSONValue(1));
    EXPECT_NE(*JSONValue::parse("1"), JSONValue(true));
    EXPECT_EQ(JSONValue::parse("true")->kind(), JSONValue::Kind::Bool);
    EXPECT_FALSE(JSONValue(true).number());
    EXPECT_FALSE(JSONValue(1).string());
    EXPECT_NE(JSONValue(1), JSONValue("1"));
}

TEST(JSONValue, IntegerAndFractionLiteralsAreEqual)
{
    EXPECT_EQ(*JSONValue::parse("{\"a\":1}"), *JSONValue::parse("{\"a\":1.0}"));
    EXPECT_EQ(JSONValue(3), JSONValue(3.0));
}

TEST(JSONValue, NumbersCompareByIEEERules)
{
    const JSONValue nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(nan, nan);
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_NE(JSONValue::array({nan}), JSONValue::array({nan}));
}

TEST(JSONValue, ObjectLiteralKeepsTheLaterPair)
{
    const auto value = JSONValue::object({{"k", 1}, {"k", 2}});
    EXPECT_EQ(*value["k"], JSONValue(2));
    EXPECT_EQ(value.object()->size(), 1u);
}

TEST(JSONValue, AccessorsGiveAbsentForTheWrongCase)
{
    const auto object = JSONValue::object({{"a", "x"}});
    EXPECT_EQ(*object["a"]->string(), "x");
    EXPECT_EQ(object["b"], nullptr);
    EXPECT_EQ(JSONValue::array({1})["a"], nullptr);
    EXPECT_EQ(JSONValue("a")["a"], nullptr);
    EXPECT_EQ(JSONValue()["a"], nullptr);
    EXPECT_EQ(JSONValue(2).number(), 2.0);
    EXPECT_EQ(JSONValue("2").number(), std::nullopt);
    EXPECT_EQ(JSONValue(2).object(), nullptr);
}

TEST(JSONValue, RefusesNestingDeeperThanTheCap)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSONValue::parse(nested(JSONValue::maxDepth)));
    EXPECT_FALSE(JSONValue::parse(nested(JSONValue::maxDepth + 1)));
    EXPECT_FALSE(JSONValue::parse(std::string(100000, '[')));
}

TEST(JSONValue, MapStringsTouchesValuesNotKeys)
{
    const auto value = JSONValue::object({
        {"k", JSONValue::array({"a", JSONValue::object({{"b", "c"}})})},
        {"n", 1},
    });
    const auto upper = value.mapStrings([](const std::string& text) {
        std::string result = text;
        for (auto& c : result)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return result;
    });
    EXPECT_EQ(upper, JSONValue::object({
                         {"k", JSONValue::array({"A", JSONValue::object({{"b", "C"}})})},
                         {"n", 1},
                     }));
}

struct WriteCase {
    JSONValue value;
    const char* compact;
};

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, WritesCompactTextWithSortedKeys)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.value.write(), c.compact);
    // Whatever is written reads back to the same value.
    EXPECT_EQ(*JSONValue::parse(*c.value.write()), c.value);
}

INSTANTIATE_TEST_SUITE_P(JSONValue, WriteTable,
    ::testing::Values(
        WriteCase{JSONValue(), "null"},
        WriteCase{JSONValue(true), "true"},
        WriteCase{JSONValue(3.0), "3"},
        WriteCase{JSONValue(-0.0), "0"},
        WriteCase{JSONValue(0.1), "0.1"},
        WriteCase{JSONValue(1.0 / 3.0), "0.3333333333333333"},
        WriteCase{JSONValue(9007199254740992.0), "9007199254740992"},
        WriteCase{JSONValue(1e300), "1e+300"},
        WriteCase{JSONValue(-1.5e-7), "-1.5e-07"},
        WriteCase{JSONValue("a/b \"q\" \\ \n\t\x01"), "\"a/b \\\"q\\\" \\\\ \\n\\t\\u0001\""},
        WriteCase{JSONValue("\xc3\xa9"), "\"\xc3\xa9\""},
        WriteCase{JSONValue::array({}), "[]"},
        WriteCase{JSONValue(JSONValue::Object{}), "{}"},
        WriteCase{JSONValue::object({{"b", 1}, {"a", JSONValue::array({nullptr, false})}, {"C", "x"}}), "{\"C\":\"x\",\"a\":[null,false],\"b\":1}"}));

TEST(JSONValue, WritesPrettyTextWithTwoSpaces)
{
    const auto value = JSONValue::object({{"b", JSONValue::array({1, 2})}, {"a", JSONValue(JSONValue::Object{})}});
    EXPECT_EQ(value.write({.pretty = true}), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST(JSONValue, PrettyTextCanSpaceBothSidesOfTheColon)
{
    const auto value = JSONValue::object({{"b", JSONValue::array({"/x"})}, {"a", JSONValue::object({{"c", 1}})}});
    EXPECT_EQ(value.write({.pretty = true, .escapeSlashes = false, .spaceBeforeColon = true}),
        "{\n  \"a\" : {\n    \"c\" : 1\n  },\n  \"b\" : [\n    \"/x\"\n  ]\n}");
    EXPECT_EQ(value.write({.pretty = false, .escapeSlashes = false, .spaceBeforeColon = true}), R"({"a":{"c":1},"b":["/x"]})");
}

TEST(JSONValue, EscapesSlashesOnlyWhenAsked)
{
    const JSONValue value("https://x/y");
    EXPECT_EQ(value.write(), "\"https://x/y\"");
    EXPECT_EQ(value.write({.escapeSlashes = true}), "\"https:\\/\\/x\\/y\"");
}

TEST(JSONValue, NonFiniteNumbersHaveNoText)
{
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()};
    for (double number : cases) {
        EXPECT_FALSE(JSONValue(number).write());
        EXPECT_FALSE(JSONValue::object({{"a", JSONValue::array({1, number})}}).write());
    }
    EXPECT_EQ(JSONValue(nullptr).write(), "null");
}

TEST(JSONValue, InvalidUTF8IsReplacedWhenWriting)
{
    EXPECT_EQ(JSONValue(std::string("a\xff")).write(), "\"a\xef\xbf\xbd\"");
}

} // namespace

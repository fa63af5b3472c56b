// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Conditions.h"

#include <chrono>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::failureOf;
using tessellon::testing::json;

namespace {

Conditions conditions(const char* text)
{
    const auto document = json(text);
    return Conditions::read(Reader(document));
}

TEST(Conditions, ClassifiesMembersAndSortsThemByPath)
{
    const auto read = conditions(R"({"b": 1, "a": {"matches": "x", "other": 1}, "c": {"matches": 3}, "d": {}})");
    using F = Conditions::Field;
    EXPECT_EQ(read.fields, (std::vector<F>{{"a", Conditions::Matches{"x"}}, {"b", Conditions::Equals{1}},
                               {"c", Conditions::Equals{json(R"({"matches": 3})")}}, {"d", Conditions::Equals{json("{}")}}}));
}

struct FailureCase {
    const char* name;
    const char* document;
    std::optional<std::string> failure;
};

class ConditionsRead : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConditionsRead, RefusesAtItsPath)
{
    EXPECT_EQ(failureOf(GetParam().document, [](const Reader& reader) { Conditions::read(reader.required("show_when")); }),
        GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionsRead,
    ::testing::Values(FailureCase{"Valid", R"({"show_when": {"app": {"matches": "^Saf"}}})", std::nullopt},
        FailureCase{"BadPattern", R"({"show_when": {"a": 1, "app.name": {"matches": "(unclosed"}}})",
            "show_when.app.name.matches: invalid regex: (unclosed"},
        FailureCase{"NotAnObject", R"({"show_when": ["a"]})", "show_when: expected an object, found an array"}),
    [](const auto& testCase) { return testCase.param.name; });

struct HoldCase {
    const char* name;
    const char* conditions;
    const char* data;
    bool holds;
};

class ConditionsHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ConditionsHold, TestsEveryField)
{
    EXPECT_EQ(conditions(GetParam().conditions).hold(json(GetParam().data)), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionsHold,
    ::testing::Values(HoldCase{"EmptyHoldsForAnyData", "{}", "5", true},
        HoldCase{"NullPresent", R"({"a": null})", R"({"a": null})", true},
        HoldCase{"NullMissing", R"({"a": null})", R"({})", false},
        HoldCase{"NumberEqualsWhole", R"({"a": 3})", R"({"a": 3.0})", true},
        HoldCase{"NumberIsNotText", R"({"a": 3})", R"({"a": "3"})", false},
        HoldCase{"TrueIsNotOne", R"({"a": true})", R"({"a": 1})", false},
        HoldCase{"ObjectAsWhole", R"({"a": {"x": [1, 2]}})", R"({"a": {"x": [1, 2]}})", true},
        HoldCase{"EmptyObjectOnlyMatchesEmpty", R"({"a": {}})", R"({"a": {"x": 1}})", false},
        HoldCase{"MatchesAnywhere", R"({"app": {"matches": "fari"}})", R"({"app": "Safari"})", true},
        HoldCase{"MatchesCaseSensitive", R"({"app": {"matches": "safari"}})", R"({"app": "Safari"})", false},
        HoldCase{"MatchesNeedsText", R"({"app": {"matches": "1"}})", R"({"app": 1})", false},
        HoldCase{"MatchesMissing", R"({"app": {"matches": "."}})", R"({})", false},
        HoldCase{"NestedPath", R"({"items.1.done": true})", R"({"items": [{}, {"done": true}]})", true},
        HoldCase{"AllMustHold", R"({"a": 1, "b": 2})", R"({"a": 1, "b": 3})", false}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Conditions, PredicateLimitsTheFieldsTested)
{
    const auto read = conditions(R"({"a": 1, "b": 2})");
    const auto data = json(R"({"a": 1, "b": 3})");
    EXPECT_TRUE(read.hold(data, [](std::string_view path) { return path == "a"; }));
    EXPECT_FALSE(read.hold(data, [](std::string_view path) { return path == "b"; }));
    EXPECT_TRUE(read.hold(json("{}"), [](std::string_view) { return false; }));
}

TEST(Conditions, CompilesFieldsAddedAfterReading)
{
    Conditions added;
    added.fields.push_back({"a", Conditions::Matches{"^x+$"}});
    EXPECT_TRUE(added.hold(json(R"({"a": "xx"})")));
    added.fields.push_back({"b", Conditions::Matches{"("}});
    EXPECT_FALSE(added.hold(json(R"({"a": "xx", "b": "("})")));
}

TEST(Conditions, GivesUpOnRunawayPatternsInTime)
{
    const auto read = conditions(R"({"a": {"matches": "^(a+)+$"}})");
    const JSONValue data = JSONValue::object({{"a", std::string(40, 'a') + "b"}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(read.hold(data));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Conditions, SearchesOnlyTheStartOfHugeTexts)
{
    const auto read = conditions(R"({"a": {"matches": "needle"}})");
    EXPECT_TRUE(read.hold(JSONValue::object({{"a", "needle" + std::string(Regex::maxSubjectBytes, 'x')}})));
    EXPECT_FALSE(read.hold(JSONValue::object({{"a", std::string(Regex::maxSubjectBytes, 'x') + "needle"}})));
}

} // namespace

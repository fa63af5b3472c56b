// SPDX-License-Identifier: MIT
#include "Agents/AgentModel.h"

#include <gtest/gtest.h>

using tessellon::agents::AgentModel;
using tessellon::agents::ModelChoices;
using tessellon::agents::modelChoices;
using tessellon::core::JSONValue;

namespace {

struct ChoiceCase {
    const char* name;
    const char* result;
    std::optional<ModelChoices> expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTable, ReadsTheFirstModelOption)
{
    const auto result = JSONValue::parse(GetParam().result);
    ASSERT_TRUE(result);
    EXPECT_EQ(modelChoices(*result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AgentModel, ChoiceTable,
    ::testing::Values(
        ChoiceCase{"NoConfigOptions", R"({"sessionId":"s"})", std::nullopt},
        ChoiceCase{"EmptyConfigOptions", R"({"configOptions":[]})", std::nullopt},
        ChoiceCase{"ConfigOptionsNotArray", R"({"configOptions":{"category":"model"}})", std::nullopt},
        ChoiceCase{"OtherCategoriesOnly",
            R"({"configOptions":[{"id":"m","category":"mode","options":[]},{"id":"x","options":[]}]})", std::nullopt},
        ChoiceCase{"Offered",
            R"({"configOptions":[{"id":"mode","category":"mode","options":[{"value":"ask"}]},
                {"id":"model","category":"model","currentValue":"fast","options":[
                    {"value":"fast","name":"Fast","description":"Quick"},
                    {"value":"deep"},
                    {"value":7,"name":"Numeric"},
                    {"value":"wide","name":3,"description":null}]}]})",
            ModelChoices{"model", "fast", {{"fast", "Fast", "Quick"}, {"deep", "deep", std::nullopt}, {"wide", "wide", std::nullopt}}}},
        ChoiceCase{"FirstModelOptionMalformedMeansNone",
            R"({"configOptions":[{"id":1,"category":"model","options":[]},{"id":"m","category":"model","options":[{"value":"a"}]}]})",
            std::nullopt},
        ChoiceCase{"OptionsNotArrayMeansNone", R"({"configOptions":[{"id":"m","category":"model","options":"a"}]})", std::nullopt},
        ChoiceCase{"EmptyOptionsStillAChoice", R"({"configOptions":[{"id":"m","category":"model","options":[]}]})",
            ModelChoices{"m", std::nullopt, {}}},
        ChoiceCase{"CurrentOutsideEntriesKept",
            R"({"configOptions":[{"id":"m","category":"model","currentValue":"gone","options":[{"value":"a","name":"A"}]}]})",
            ModelChoices{"m", "gone", {{"a", "A", std::nullopt}}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct CodingCase {
    const char* name;
    const char* json;
    std::optional<AgentModel> model;
};

void PrintTo(const CodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodingTable : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CodingTable, DecodesStoredModels)
{
    const auto& c = GetParam();
    const auto decoded = AgentModel::fromJSON(*JSONValue::parse(c.json));
    EXPECT_EQ(decoded, c.model);
    if (decoded) {
        EXPECT_EQ(AgentModel::fromJSON(decoded->toJSON()), decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(AgentModel, CodingTable,
    ::testing::Values(
        CodingCase{"WithDetail", R"({"id":"a","name":"A","detail":"More"})", AgentModel{"a", "A", "More"}},
        CodingCase{"WithoutDetail", R"({"id":"a","name":"A"})", AgentModel{"a", "A", std::nullopt}},
        CodingCase{"NullDetail", R"({"id":"a","name":"A","detail":null})", AgentModel{"a", "A", std::nullopt}},
        CodingCase{"WithoutName", R"({"id":"a"})", std::nullopt},
        CodingCase{"NumericId", R"({"id":1,"name":"A"})", std::nullopt},
        CodingCase{"NumericDetail", R"({"id":"a","name":"A","detail":2})", std::nullopt},
        CodingCase{"NotAnObject", R"(["a","A"])", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentModel, EncodesDetailOnlyWhenPresent)
{
    EXPECT_EQ(AgentModel({"a", "A", std::nullopt}).toJSON().write(), R"({"id":"a","name":"A"})");
    EXPECT_EQ(AgentModel({"a", "A", "D"}).toJSON().write(), R"({"detail":"D","id":"a","name":"A"})");
}

} // namespace

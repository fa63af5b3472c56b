// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

using namespace tessellon::spec;
using tessellon::testing::json;

namespace {

struct NumberCase {
    std::string text;
    std::optional<double> number;
};

class NumberOfText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberOfText, ReadsWholeTextOrNothing)
{
    EXPECT_EQ(numberOf(GetParam().text), GetParam().number) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberOfText,
    ::testing::Values(NumberCase{"3", 3}, NumberCase{"+3", 3}, NumberCase{"3e0", 3}, NumberCase{"-2.5", -2.5},
        NumberCase{".5", 0.5}, NumberCase{"0x10", 16}, NumberCase{"1e-400", 0}, NumberCase{"", std::nullopt},
        NumberCase{" 3", std::nullopt}, NumberCase{"\t3", std::nullopt}, NumberCase{"3 ", std::nullopt},
        NumberCase{"3\n", std::nullopt}, NumberCase{"3px", std::nullopt}, NumberCase{"3,5", std::nullopt},
        NumberCase{"abc", std::nullopt}, NumberCase{std::string("3\0" "4", 3), std::nullopt},
        NumberCase{"inf", std::nullopt}, NumberCase{"-Infinity", std::nullopt}, NumberCase{"nan", std::nullopt},
        NumberCase{"1e999", std::nullopt}, NumberCase{"-1e999", std::nullopt}));

TEST(NumberOfText, IgnoresTheProcessLocale)
{
    // A locale that writes decimals with a comma, when one is installed.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    EXPECT_EQ(numberOf("2.5"), 2.5);
    EXPECT_EQ(numberOf("2,5"), std::nullopt);
    std::setlocale(LC_NUMERIC, previous.c_str());
}

struct FractionCase {
    const char* value;
    const char* max;
    double fraction;
};

class Fraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(Fraction, IsShareClampedToOne)
{
    const auto data = json(R"({"done": 3, "all": 4, "text": " 3", "big": "1e999", "nan": "nan", "neg": -2})");
    EXPECT_EQ(fraction(GetParam().value, GetParam().max, data), GetParam().fraction)
        << GetParam().value << " / " << GetParam().max;
}

INSTANTIATE_TEST_SUITE_P(Numbers, Fraction,
    ::testing::Values(FractionCase{"{{ done }}", "{{ all }}", 0.75}, FractionCase{"5", "{{ all }}", 1},
        FractionCase{"{{ neg }}", "{{ all }}", 0}, FractionCase{"3", "0", 0}, FractionCase{"3", "-4", 0},
        FractionCase{"{{ text }}", "4", 0}, FractionCase{"3 ", "4", 0}, FractionCase{"", "4", 0},
        FractionCase{"3", "{{ missing }}", 0}, FractionCase{"{{ big }}", "4", 0}, FractionCase{"3", "{{ big }}", 0},
        FractionCase{"{{ nan }}", "4", 0}, FractionCase{"3", "nan", 0}, FractionCase{"1e308", "1e-308", 1},
        FractionCase{"0x1p1", "8", 0.25}));

TEST(Numbers, TakesNumbersAndNumberStringsSkippingTheRest)
{
    const auto data = json(R"({"series": [1, "2", "x", true, null, 3.5, [4], {"v": 5}, " 6", "inf"], "one": 1})");
    EXPECT_EQ(numbers("series", data), (std::vector<double>{1, 2, 3.5}));
    EXPECT_EQ(numbers("one", data), std::vector<double>{});
    EXPECT_EQ(numbers("missing", data), std::vector<double>{});
    EXPECT_EQ(numbers("", json("[7, 8]")), (std::vector<double>{7, 8}));
}

TEST(Numbers, SkipsNonFiniteNumbersHeldInData)
{
    tessellon::core::JSONValue::Array series{1.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), 2.0};
    const tessellon::core::JSONValue data = tessellon::core::JSONValue::object({{"series", series}});
    EXPECT_EQ(numbers("series", data), (std::vector<double>{1, 2}));
}

} // namespace

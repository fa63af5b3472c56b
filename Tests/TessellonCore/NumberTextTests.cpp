// SPDX-License-Identifier: MIT
#include "TessellonCore/JSONValue.h"
#include "TessellonCore/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using tessellon::core::JSONValue;
using tessellon::core::numberText;

namespace {

struct NumberCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberTextTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTable, WritesWholeNumbersInDigitsAndOthersShortest)
{
    EXPECT_EQ(numberText(GetParam().value), GetParam().text);
}

// JSON text has no form for the values without digits; every other number is written by the same rule.
TEST_P(NumberTextTable, JSONTextUsesTheSameRule)
{
    const double value = GetParam().value;
    if (std::isfinite(value)) {
        EXPECT_EQ(JSONValue(value).write(), std::string(GetParam().text));
    }
}

constexpr double twoTo53 = 9007199254740992.0;
constexpr double twoTo63 = 9223372036854775808.0;

INSTANTIATE_TEST_SUITE_P(NumberText, NumberTextTable,
    ::testing::Values(NumberCase{"Whole", 3.0, "3"}, NumberCase{"NegativeZero", -0.0, "0"},
        NumberCase{"NegativeWhole", -12.0, "-12"}, NumberCase{"Fraction", 3.5, "3.5"},
        NumberCase{"ShortestFraction", 0.1, "0.1"}, NumberCase{"AtTenToThe15", 1e15, "1000000000000000"},
        NumberCase{"AboveTwoTo53", twoTo53 + 2, "9007199254740994"},
        NumberCase{"LowestInteger", -twoTo63, "-9223372036854775808"},
        NumberCase{"TwoTo63IsBeyond", twoTo63 * 4, "3.6893488147419103e+19"},
        NumberCase{"Huge", 1e300, "1e+300"}, NumberCase{"Tiny", 1.5e-7, "1.5e-07"},
        NumberCase{"Infinity", std::numeric_limits<double>::infinity(), "inf"},
        NumberCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "nan"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

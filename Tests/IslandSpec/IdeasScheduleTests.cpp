// SPDX-License-Identifier: MIT
#include "IslandSpec/IdeasSchedule.h"

#include <gtest/gtest.h>

#include <cmath>

using tessellon::spec::IdeasMoment;
using tessellon::spec::IdeasSchedule;
using Kind = IdeasSchedule::Kind;

namespace {

constexpr std::int64_t hourMs = 3600 * 1000LL;
constexpr std::int64_t minuteMs = 60 * 1000LL;
constexpr std::int64_t lastLook = 1'700'000'000'000LL;

TEST(IdeasScheduleRawValue, RoundTripsEveryCaseInOrder)
{
    const std::vector<std::string_view> expected = {"daily", "everyFewDays", "weekly", "never"};
    ASSERT_EQ(IdeasSchedule::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(IdeasSchedule::allCases[i].rawValue(), expected[i]);
        EXPECT_EQ(IdeasSchedule::fromRawValue(expected[i]), IdeasSchedule::allCases[i]);
    }
}

TEST(IdeasScheduleRawValue, RefusesUnknownText)
{
    for (const auto* text : {"", "Daily", "every_few_days", "monthly", "daily "})
        EXPECT_FALSE(IdeasSchedule::fromRawValue(text)) << text;
}

struct DueCase {
    const char* name;
    Kind kind;
    IdeasMoment moment;
    std::int64_t now;
    bool expected;
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class IdeasScheduleDue : public testing::TestWithParam<DueCase> {};

TEST_P(IdeasScheduleDue, DecidesByTheFirstRuleThatApplies)
{
    const auto& c = GetParam();
    EXPECT_EQ(IdeasSchedule(c.kind).isDue(c.moment, c.now), c.expected);
}

const IdeasMoment firstLook{std::nullopt, 7200, 0, true};
IdeasMoment since(std::optional<std::int64_t> look, double active = 7200, int open = 0, bool awake = true)
{
    return {look, active, open, awake};
}

INSTANTIATE_TEST_SUITE_P(Cases, IdeasScheduleDue,
    testing::Values(
        DueCase{"neverOnFirstLook", Kind::never, firstLook, lastLook, false},
        DueCase{"neverLongAfter", Kind::never, since(lastLook, 1e9), lastLook + 1000 * hourMs, false},
        DueCase{"firstLookDue", Kind::daily, firstLook, lastLook, true},
        DueCase{"firstLookAsleep", Kind::daily, since(std::nullopt, 7200, 0, false), lastLook, false},
        DueCase{"justUnderMinimumActivity", Kind::daily, since(std::nullopt, 7199.9), lastLook, false},
        DueCase{"activityNotANumber", Kind::daily, since(std::nullopt, std::nan("")), lastLook, false},
        DueCase{"fiveOpenIdeasAllowed", Kind::daily, since(std::nullopt, 7200, 5), lastLook, true},
        DueCase{"sixOpenIdeasBlock", Kind::daily, since(std::nullopt, 7200, 6), lastLook, false},
        DueCase{"dailyAt20h", Kind::daily, since(lastLook), lastLook + 20 * hourMs, true},
        DueCase{"dailyAt19h59m", Kind::daily, since(lastLook), lastLook + 20 * hourMs - minuteMs, false},
        DueCase{"everyFewDaysAt68h", Kind::everyFewDays, since(lastLook), lastLook + 68 * hourMs, true},
        DueCase{"everyFewDaysBefore68h", Kind::everyFewDays, since(lastLook), lastLook + 68 * hourMs - 1, false},
        DueCase{"weeklyAt164h", Kind::weekly, since(lastLook), lastLook + 164 * hourMs, true},
        DueCase{"weeklyBefore164h", Kind::weekly, since(lastLook), lastLook + 164 * hourMs - 1, false},
        DueCase{"intervalWithoutActivity", Kind::daily, since(lastLook, 7000), lastLook + 100 * hourMs, false},
        DueCase{"intervalWhileAsleep", Kind::weekly, since(lastLook, 9000, 0, false), lastLook + 200 * hourMs, false}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

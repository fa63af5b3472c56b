// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetRing.h"

#include <gtest/gtest.h>

#include <cstdint>

using tessellon::spec::WidgetRing;

namespace {

using RingIds = std::vector<std::string>;

struct BuildCase {
    const char* name;
    std::string active;
    RingIds tasks;
    std::set<std::string> holding;
    RingIds order;
    std::optional<std::string> first;
    RingIds expected;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class WidgetRingBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(WidgetRingBuild, OrdersMembers)
{
    const auto& c = GetParam();
    EXPECT_EQ(WidgetRing(c.active, c.tasks, c.holding, c.order, c.first).ids, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetRingBuild,
    testing::Values(
        BuildCase{"listedFirstThenUnlisted", "a", {}, {"b", "c"}, {"c", "a"}, {}, {"c", "a", "b"}},
        BuildCase{"repeatsCollapse", "a", {"a"}, {"a"}, {}, {}, {"a"}},
        BuildCase{"tasksAreMembers", "m", {"z", "b"}, {}, {}, {}, {"b", "m", "z"}},
        BuildCase{"emptyOrderByIdentifier", "c", {}, {"a", "b"}, {}, {}, {"a", "b", "c"}},
        BuildCase{"unlistedOrderEntriesIgnored", "b", {}, {"a"}, {"x", "y"}, {}, {"a", "b"}},
        BuildCase{"firstOccurrenceRanks", "a", {}, {"b"}, {"b", "a", "b"}, {}, {"b", "a"}},
        BuildCase{"characterCodeOrder", "b", {}, {"B", "a"}, {}, {}, {"B", "a", "b"}},
        BuildCase{"firstOutsideMembersAtHead", "a", {}, {"b"}, {}, "x", {"x", "a", "b"}},
        BuildCase{"firstMemberMovedToHead", "a", {}, {"b"}, {"b"}, "a", {"a", "b"}}),
    [](const auto& testCase) { return testCase.param.name; });

struct NextCase {
    const char* name;
    RingIds ids;
    std::string from;
    std::int64_t step;
    std::optional<std::string> expected;
};

void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

class WidgetRingNext : public testing::TestWithParam<NextCase> {};

TEST_P(WidgetRingNext, StepsAroundTheRing)
{
    const auto& c = GetParam();
    WidgetRing ring;
    ring.ids = c.ids;
    EXPECT_EQ(ring.next(c.from, c.step), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetRingNext,
    testing::Values(
        NextCase{"forward", {"a", "b", "c"}, "a", 1, "b"},
        NextCase{"backward", {"a", "b", "c"}, "c", -1, "b"},
        NextCase{"wrapsPastLast", {"a", "b", "c"}, "c", 1, "a"},
        NextCase{"wrapsBeforeFirst", {"a", "b", "c"}, "a", -1, "c"},
        NextCase{"fullTurnReturnsFrom", {"a", "b", "c"}, "b", 3, "b"},
        NextCase{"stepLongerThanRing", {"a", "b"}, "a", 3, "b"},
        NextCase{"manyTurnsBackward", {"a", "b", "c"}, "a", -7, "c"},
        NextCase{"hugeStepStaysInRange", {"a", "b", "c"}, "c", INT64_MAX, "a"},
        NextCase{"hugeNegativeStep", {"a", "b", "c"}, "a", INT64_MIN, "b"},
        NextCase{"fromNotInRing", {"a", "b"}, "x", 1, std::nullopt},
        NextCase{"singleEntry", {"a"}, "a", 1, std::nullopt},
        NextCase{"emptyRing", {}, "a", 1, std::nullopt}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

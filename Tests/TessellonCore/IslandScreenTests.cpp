// SPDX-License-Identifier: MIT
#include "TessellonCore/IslandScreen.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace IslandScreen = tessellon::core::IslandScreen;
using IslandScreen::Choice;
using IslandScreen::Display;
using IslandScreen::Point;

namespace {

// An external main display with a notched built-in one to its right.
const std::vector<Display> laptopWithMonitor = {
    {"external", {0, 0, 1920, 1080}, false, true},
    {"builtin", {1920, 0, 1512, 982}, true, false},
};
// Neither main nor notched: nothing to fall back to.
const std::vector<Display> noMainNoNotch = {
    {"left", {0, 0, 100, 100}, false, false},
    {"right", {100, 0, 100, 100}, false, false},
};
const std::vector<Display> twoNotched = {
    {"plain", {0, 0, 100, 100}, false, true},
    {"notchA", {100, 0, 100, 100}, true, false},
    {"notchB", {200, 0, 100, 100}, true, false},
};
// Side by side, left one main; no notch anywhere, as on Linux.
const std::vector<Display> sideBySide = {
    {"left", {0, 0, 100, 100}, false, true},
    {"right", {100, 0, 100, 100}, false, false},
};
const std::vector<Display> repeated = {
    {"same", {0, 0, 100, 100}, false, false},
    {"same", {100, 0, 100, 100}, false, true},
    {"other", {200, 0, 100, 100}, false, true},
};

constexpr Point offScreen{5000, 5000};

struct PickCase {
    const char* name;
    const std::vector<Display>* displays;
    Choice choice;
    Point pointer;
    std::optional<std::size_t> expected; // position in the list
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class IslandScreenPick : public testing::TestWithParam<PickCase> {};

TEST_P(IslandScreenPick, PicksTheExpectedDisplay)
{
    const auto& c = GetParam();
    const auto picked = IslandScreen::pick(c.choice, *c.displays, c.pointer);
    if (c.expected) {
        ASSERT_TRUE(picked);
        EXPECT_EQ(*picked, (*c.displays)[*c.expected]);
    } else {
        EXPECT_FALSE(picked) << picked->id;
    }
}

const std::vector<Display> none;

INSTANTIATE_TEST_SUITE_P(Cases, IslandScreenPick,
    testing::Values(
        PickCase{"emptyBuiltIn", &none, Choice::builtIn(), {0, 0}, std::nullopt},
        PickCase{"emptyMain", &none, Choice::main(), {0, 0}, std::nullopt},
        PickCase{"emptyCursor", &none, Choice::cursor(), {0, 0}, std::nullopt},
        PickCase{"emptyNamed", &none, Choice::display("x"), {0, 0}, std::nullopt},
        PickCase{"noCandidateBuiltIn", &noMainNoNotch, Choice::builtIn(), {50, 50}, std::nullopt},
        PickCase{"noCandidateMain", &noMainNoNotch, Choice::main(), {50, 50}, std::nullopt},
        PickCase{"noCandidateCursorOffScreen", &noMainNoNotch, Choice::cursor(), offScreen, std::nullopt},
        PickCase{"noCandidateAbsentNamed", &noMainNoNotch, Choice::display("gone"), {50, 50}, std::nullopt},
        PickCase{"noCandidateCursorOnScreen", &noMainNoNotch, Choice::cursor(), {150, 50}, 1},
        PickCase{"noCandidateNamed", &noMainNoNotch, Choice::display("right"), {50, 50}, 1},
        PickCase{"builtInIsTheNotchedOne", &laptopWithMonitor, Choice::builtIn(), {10, 10}, 1},
        PickCase{"mainIsTheMainOne", &laptopWithMonitor, Choice::main(), {2000, 10}, 0},
        PickCase{"cursorOnBuiltIn", &laptopWithMonitor, Choice::cursor(), {2000, 10}, 1},
        PickCase{"cursorOffScreenGivesMainNotNotched", &laptopWithMonitor, Choice::cursor(), offScreen, 0},
        PickCase{"namedPresent", &laptopWithMonitor, Choice::display("external"), {2000, 10}, 0},
        PickCase{"namedGoneGivesNotched", &laptopWithMonitor, Choice::display("gone"), {10, 10}, 1},
        PickCase{"namedGoneWithoutNotchGivesMain", &sideBySide, Choice::display("gone"), {150, 10}, 0},
        PickCase{"builtInWithoutNotchGivesMain", &sideBySide, Choice::builtIn(), {150, 10}, 0},
        PickCase{"firstOfTwoNotched", &twoNotched, Choice::builtIn(), {250, 10}, 1},
        PickCase{"topEdgeBelongs", &sideBySide, Choice::cursor(), {150, 100}, 1},
        PickCase{"bottomEdgeBelongs", &sideBySide, Choice::cursor(), {150, 0}, 1},
        PickCase{"rightEdgeGoesToTheNeighbour", &sideBySide, Choice::cursor(), {100, 50}, 1},
        PickCase{"leftEdgeBelongs", &sideBySide, Choice::cursor(), {0, 50}, 0},
        PickCase{"outerRightEdgeIsOffScreen", &noMainNoNotch, Choice::cursor(), {200, 50}, std::nullopt},
        PickCase{"justAboveTopIsOffScreen", &noMainNoNotch, Choice::cursor(), {50, 100.0001}, std::nullopt},
        PickCase{"firstOfRepeatedIds", &repeated, Choice::display("same"), {0, 0}, 0},
        PickCase{"firstOfTwoMains", &repeated, Choice::main(), {0, 0}, 1}),
    [](const testing::TestParamInfo<PickCase>& testCase) { return testCase.param.name; });

TEST(IslandScreenChoice, EqualByCaseAndDisplayIdentifier)
{
    EXPECT_EQ(Choice::display("a"), Choice::display("a"));
    EXPECT_NE(Choice::display("a"), Choice::display("b"));
    EXPECT_NE(Choice::main(), Choice::cursor());
    EXPECT_NE(Choice::display(""), Choice::builtIn());
    // The identifier does not distinguish the other cases.
    const Choice mainWithStrayId{Choice::Kind::main, "x"};
    EXPECT_EQ(mainWithStrayId, Choice::main());
    EXPECT_EQ(std::hash<Choice>{}(mainWithStrayId), std::hash<Choice>{}(Choice::main()));

    const std::unordered_set<Choice> choices = {Choice::builtIn(), Choice::main(), Choice::cursor(),
        Choice::display("a"), Choice::display("b"), Choice::display("a"), mainWithStrayId};
    EXPECT_EQ(choices.size(), 5U);
}

} // namespace

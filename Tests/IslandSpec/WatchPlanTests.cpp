// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WatchPlan.h"
#include "IslandSpec/WidgetSpec.h"

#include <tuple>

using tessellon::spec::neededScripts;
using tessellon::spec::pollInterval;
using tessellon::spec::Watch;
using tessellon::spec::WidgetSpec;
using tessellon::testing::json;

namespace {

std::string watchingWidget(const std::string& id, const std::string& extra)
{
    return R"({"id": ")" + id + R"(", "initial": "main", "states": {"main": {}}, )" + extra + "}";
}

// script, key, on screen
using Needed = std::tuple<std::string, std::string, bool>;

struct NeededCase {
    const char* name;
    std::vector<std::string> widgets;
    const char* data;
    std::optional<std::string> showing;
    std::vector<Needed> expected;
};

void PrintTo(const NeededCase& c, std::ostream* os) { *os << c.name; }

class WatchPlanNeeded : public testing::TestWithParam<NeededCase> {};

TEST_P(WatchPlanNeeded, ListsTheScriptsThatMatterNow)
{
    const auto& c = GetParam();
    std::vector<WidgetSpec> specs;
    for (const auto& text : c.widgets)
        specs.push_back(WidgetSpec::fromJSON(text));
    std::vector<const WidgetSpec*> widgets;
    for (const auto& spec : specs)
        widgets.push_back(&spec);

    std::vector<Needed> needed;
    for (const auto& script : neededScripts(widgets, json(c.data), c.showing)) {
        const auto& payload = std::get<Watch::Script>(script.watch.payload);
        needed.emplace_back(payload.script, payload.as, script.onScreen);
    }
    EXPECT_EQ(needed, c.expected);
}

const std::string tabsWatch = R"("watch": [{"script": "tabs.sh", "every": 5, "as": "tabs"}])";
// A value that changes only on its event beside a polled one.
const std::string gateWatches
    = R"("watch": [{"script": "gate.sh", "on": ["file:gate"], "as": "gate"}, {"script": "tabs.sh", "every": 5, "as": "tabs"}])";

INSTANTIATE_TEST_SUITE_P(Cases, WatchPlanNeeded,
    testing::Values(
        NeededCase{"shownWidgetsScriptsOnScreen",
            {watchingWidget("s", R"("watch": [{"script": "x.sh", "as": "a"}, {"script": "y.sh", "on": ["app"], "as": "b"},
                {"notification": "n.changed", "as": "n"}, {"calendar": "next", "as": "c"}])")},
            "{}", "s", {{"x.sh", "a", true}, {"y.sh", "b", true}}},
        NeededCase{"offScreenWhileOtherConditionsHold",
            {watchingWidget("p", tabsWatch), watchingWidget("q", R"("show_when": {"mode": "work", "tabs": 3})")},
            R"({"mode": "work"})", std::nullopt, {{"tabs.sh", "tabs", false}}},
        NeededCase{"notNeededWhileOtherConditionsFail",
            {watchingWidget("p", tabsWatch), watchingWidget("q", R"("show_when": {"mode": "work", "tabs": 3})")},
            R"({"mode": "home", "tabs": 3})", std::nullopt, {}},
        NeededCase{"nestedPathCountsAsTheKey",
            {watchingWidget("p", tabsWatch), watchingWidget("q", R"("show_when": {"mode": "work", "tabs.count": 3})")},
            R"({"mode": "work"})", std::nullopt, {{"tabs.sh", "tabs", false}}},
        NeededCase{"onlyScriptConditionsAlwaysNeeded", {watchingWidget("q", tabsWatch + R"(, "show_when": {"tabs": 1})")},
            "{}", std::nullopt, {{"tabs.sh", "tabs", false}}},
        NeededCase{"notShownAndUnreadNotNeeded", {watchingWidget("p", tabsWatch), watchingWidget("q", R"("show_when": {"mode": 1})")},
            R"({"mode": 1})", "q", {}},
        NeededCase{"showingNoPassedWidget", {watchingWidget("q", tabsWatch + R"(, "show_when": {"tabs": 1})")}, "{}", "gone",
            {{"tabs.sh", "tabs", false}}},
        NeededCase{"shownAndReadElsewhereListedOnceOnScreen",
            {watchingWidget("q", R"("show_when": {"tabs": 1})"), watchingWidget("s", tabsWatch)}, "{}", "s",
            {{"tabs.sh", "tabs", true}}},
        NeededCase{"sameWatchOfTwoWidgetsOnce",
            {watchingWidget("a", tabsWatch), watchingWidget("b", tabsWatch + R"(, "show_when": {"tabs": 1})")}, "{}", std::nullopt,
            {{"tabs.sh", "tabs", false}}},
        NeededCase{"differentWatchesOfOneKeyShareTheFlag",
            {watchingWidget("a", R"("watch": [{"script": "one.sh", "as": "k"}])"),
                watchingWidget("b", R"("watch": [{"script": "two.sh", "as": "k"}])")},
            "{}", "a", {{"one.sh", "k", true}, {"two.sh", "k", true}}},
        NeededCase{"sameScriptWithOtherScheduleIsAnotherWatch",
            {watchingWidget("a", tabsWatch + R"(, "show_when": {"tabs": 1})"),
                watchingWidget("b", R"("watch": [{"script": "tabs.sh", "every": 60, "as": "tabs"}])")},
            "{}", std::nullopt, {{"tabs.sh", "tabs", false}, {"tabs.sh", "tabs", false}}},
        NeededCase{"onlyWhenOpenedReadsThroughTriggersOnly",
            {watchingWidget("o", tabsWatch + R"(, "only_when_opened": true, "show_when": {"tabs": 1})")}, "{}", std::nullopt,
            {}},
        NeededCase{"triggerConditionsMakeScriptsNeeded",
            {watchingWidget("o", tabsWatch + R"(, "triggers": [{"when": {"app": "x", "tabs": 2}, "open": "main"}])")},
            R"({"app": "x"})", std::nullopt, {{"tabs.sh", "tabs", false}}},
        NeededCase{"triggerWithFailingConditionAddsNothing",
            {watchingWidget("o", tabsWatch + R"(, "triggers": [{"when": {"app": "x", "tabs": 2}, "open": "main"}])")},
            R"({"app": "y"})", std::nullopt, {}},
        NeededCase{"notificationKeysAreTestedNow",
            {watchingWidget("o", R"("watch": [{"notification": "n.changed", "as": "n"}, {"script": "tabs.sh", "as": "tabs"}],
                    "show_when": {"n": 1, "tabs": 1})")},
            "{}", std::nullopt, {}},
        NeededCase{"eventValueThatFailsStopsThePolledKeys",
            {watchingWidget("g", gateWatches + R"(, "show_when": {"gate.on": true, "tabs": 1})")}, R"({"gate": {"on": false}, "tabs": 1})",
            std::nullopt, {{"gate.sh", "gate", false}}},
        NeededCase{"eventValueThatHoldsLetsThemPoll",
            {watchingWidget("g", gateWatches + R"(, "show_when": {"gate.on": true, "tabs": 1})")}, R"({"gate": {"on": true}})",
            std::nullopt, {{"gate.sh", "gate", false}, {"tabs.sh", "tabs", false}}},
        NeededCase{"eventKeyWithoutValueYetRulesNothingOut",
            {watchingWidget("g", gateWatches + R"(, "show_when": {"gate.on": true, "tabs": 1})")}, "{}", std::nullopt,
            {{"gate.sh", "gate", false}, {"tabs.sh", "tabs", false}}},
        NeededCase{"eventValueInATriggerStopsThePolledKeys",
            {watchingWidget("g", gateWatches + R"(, "triggers": [{"when": {"gate.on": true, "tabs.done": true}, "open": "main"}])")},
            R"({"gate": {"on": false}})", std::nullopt, {{"gate.sh", "gate", false}}},
        NeededCase{"shownWidgetPollsWhateverItsConditionsSay",
            {watchingWidget("g", gateWatches + R"(, "show_when": {"gate.on": true, "tabs": 1})")}, R"({"gate": {"on": false}})", "g",
            {{"gate.sh", "gate", true}, {"tabs.sh", "tabs", true}}},
        NeededCase{"polledValuesNeverRuleEachOtherOut",
            {watchingWidget("p", tabsWatch), watchingWidget("q", R"("watch": [{"script": "x.sh", "every": 5, "as": "x"}], "show_when": {"tabs": 1, "x": 2})")},
            R"({"tabs": 5, "x": 0})", std::nullopt, {{"tabs.sh", "tabs", false}, {"x.sh", "x", false}}},
        NeededCase{"aKeyAlsoPolledElsewhereRulesNothingOut",
            {watchingWidget("g", gateWatches + R"(, "show_when": {"gate.on": true, "tabs": 1})"),
                watchingWidget("h", R"("watch": [{"script": "gate.sh", "every": 30, "as": "gate"}])")},
            R"({"gate": {"on": false}})", std::nullopt,
            {{"gate.sh", "gate", false}, {"tabs.sh", "tabs", false}, {"gate.sh", "gate", false}}}),
    [](const auto& testCase) { return testCase.param.name; });

struct IntervalCase {
    const char* name;
    double every;
    bool onScreen;
    int unchangedRuns;
    bool lowPower;
    bool onBattery;
    double idleSeconds;
    double expected;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class WatchPlanInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(WatchPlanInterval, SlowsByEveryFactorThatApplies)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(pollInterval(c.every, c.onScreen, c.unchangedRuns, c.lowPower, c.onBattery, c.idleSeconds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchPlanInterval,
    testing::Values(
        IntervalCase{"offScreenFloor", 1, false, 0, false, false, 0, 2.0},
        IntervalCase{"onScreenNoFloor", 1, true, 0, false, false, 0, 1.0},
        IntervalCase{"floorBeforeLowPower", 0.5, false, 0, true, false, 0, 4.0},
        IntervalCase{"lowPowerOnScreen", 10, true, 0, true, false, 0, 20},
        IntervalCase{"batteryOffScreen", 10, false, 0, false, true, 0, 20},
        IntervalCase{"batteryIgnoredOnScreen", 10, true, 0, false, true, 0, 10},
        IntervalCase{"idleOffScreen", 10, false, 0, false, false, 301, 40},
        IntervalCase{"idleExactly300Ignored", 10, false, 0, false, false, 300, 10},
        IntervalCase{"idleIgnoredOnScreen", 10, true, 0, false, false, 5000, 10},
        IntervalCase{"oneUnchangedRun", 10, true, 1, false, false, 0, 20},
        IntervalCase{"twoUnchangedRuns", 10, true, 2, false, false, 0, 40},
        IntervalCase{"unchangedCappedAtTwo", 10, true, 9, false, false, 0, 40},
        IntervalCase{"everythingOffScreen", 60, false, 5, false, true, 301, 1920},
        IntervalCase{"everythingIdleAtLimit", 60, false, 5, false, true, 300, 480},
        IntervalCase{"allFactorsOffScreen", 60, false, 2, true, true, 301, 3840},
        IntervalCase{"onScreenLowPowerOneRun", 60, true, 1, true, false, 0, 240}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

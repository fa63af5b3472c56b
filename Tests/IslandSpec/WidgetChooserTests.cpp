// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WidgetChooser.h"
#include "IslandSpec/WidgetSpec.h"

#include <algorithm>

using tessellon::core::JSONValue;
using tessellon::spec::WidgetChooser;
using tessellon::spec::WidgetSpec;
using tessellon::testing::json;
using Fallback = WidgetChooser::Fallback;
using Start = WidgetChooser::Start;

namespace {

// A widget with one state "main" (a task when asked) and the given extra top-level members.
std::string chooserWidget(const std::string& id, const std::string& extra = "", bool task = false)
{
    return R"({"id": ")" + id + R"(", "initial": "main", "states": {"main": {"task": )" + (task ? "true" : "false")
        + R"(}, "s1": {}, "s2": {}})" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string task(const std::string& id, const std::string& extra) { return chooserWidget(id, extra, true); }

const std::string whenX = R"("show_when": {"app": "x"})";

using Ids = std::set<std::string>;

struct Step {
    const char* data;
    std::optional<std::string> ambient = {};
    std::vector<Start> started = {};
    Ids dismissed = {};
    Fallback fallback = Fallback::none();
    std::vector<std::string> order = {};
    std::optional<std::vector<std::string>> only = {}; // the widgets passed, when not all
    std::optional<Ids> holding = {};                   // checked when given
    std::optional<std::optional<std::string>> fillingIn = {}; // checked when given
};

std::optional<std::optional<std::string>> fills(std::optional<std::string> id)
{
    return std::optional<std::optional<std::string>>(std::in_place, std::move(id));
}

struct SequenceCase {
    const char* name;
    std::vector<std::string> widgets;
    std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class WidgetChooserSequence : public testing::TestWithParam<SequenceCase> {
protected:
    void run(bool reversed)
    {
        const auto& c = GetParam();
        std::vector<WidgetSpec> specs;
        for (const auto& text : c.widgets)
            specs.push_back(WidgetSpec::fromJSON(text));
        if (reversed)
            std::reverse(specs.begin(), specs.end());

        WidgetChooser chooser;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i << (reversed ? " (widgets reversed)" : ""));
            std::vector<const WidgetSpec*> passed;
            for (const auto& spec : specs) {
                if (!step.only || std::count(step.only->begin(), step.only->end(), spec.id))
                    passed.push_back(&spec);
            }
            const auto decision = chooser.update(passed, json(step.data), step.dismissed, step.fallback, step.order);
            EXPECT_EQ(decision.ambient, step.ambient);
            EXPECT_EQ(decision.started, step.started);
            if (step.holding) {
                EXPECT_EQ(chooser.holding(), *step.holding);
            }
            if (step.fillingIn) {
                EXPECT_EQ(chooser.fillingIn(), *step.fillingIn);
            }
        }
    }
};

TEST_P(WidgetChooserSequence, DecidesEachUpdate) { run(false); }
// The decisions must not depend on the order the widgets come in.
TEST_P(WidgetChooserSequence, IgnoresTheOrderOfWidgets) { run(true); }

const auto x = R"({"app": "x"})";
const auto y = R"({"app": "y"})";
const auto empty = "{}";

INSTANTIATE_TEST_SUITE_P(Cases, WidgetChooserSequence,
    testing::Values(
        SequenceCase{"tasksStartOnceInIdentifierOrder", {task("b", whenX), task("a", whenX)},
            {
                {.data = x, .started = {{"a", "main"}, {"b", "main"}}, .holding = Ids{"a", "b"}},
                {.data = x, .started = {}},
            }},
        SequenceCase{"taskStartsAgainOnEachRisingEdge", {task("t", whenX)},
            {
                {.data = x, .started = {{"t", "main"}}},
                {.data = y, .started = {}, .holding = Ids{}},
                {.data = x, .started = {{"t", "main"}}},
            }},
        SequenceCase{"dismissalDoesNotStopStarts",
            {task("t", whenX), chooserWidget("w", R"("triggers": [{"when": {"app": "x"}, "open": "s1"}])")},
            {
                {.data = x, .started = {{"t", "main"}, {"w", "s1"}}, .dismissed = {"t", "w"}},
            }},
        SequenceCase{"triggersFireOnRisingEdgesIndependently",
            {chooserWidget("w", R"("triggers": [{"when": {"n": 1}, "open": "s1"}, {"when": {"m": 1}, "open": "s2"}])")},
            {
                {.data = R"({"n": 1})", .started = {{"w", "s1"}}},
                {.data = R"({"n": 1})", .started = {}},
                {.data = R"({"n": 1, "m": 1})", .started = {{"w", "s2"}}},
                {.data = empty, .started = {}},
                {.data = R"({"n": 1, "m": 1})", .started = {{"w", "s1"}, {"w", "s2"}}},
            }},
        SequenceCase{"triggersOfOneWidgetFireInListOrder",
            {chooserWidget("w", R"("triggers": [{"when": {"n": 1}, "open": "s2"}, {"when": {}, "open": "s1"}])")},
            {
                {.data = R"({"n": 1})", .started = {{"w", "s2"}, {"w", "s1"}}},
            }},
        SequenceCase{"triggersOfWidgetsInIdentifierOrder",
            {chooserWidget("b", R"("triggers": [{"when": {}, "open": "s1"}])"),
                chooserWidget("a", R"("triggers": [{"when": {}, "open": "s2"}])")},
            {
                {.data = empty, .started = {{"a", "s2"}, {"b", "s1"}}},
            }},
        SequenceCase{"showWhenStartsBeforeTriggers",
            {chooserWidget("a", R"("triggers": [{"when": {"app": "x"}, "open": "s1"}])"), task("z", whenX)},
            {
                {.data = x, .started = {{"z", "main"}, {"a", "s1"}}},
            }},
        SequenceCase{"ambientByUserOrderThenIdentifier", {chooserWidget("b", whenX), chooserWidget("a", whenX)},
            {
                {.data = x, .ambient = "b", .order = {"b"}},
                {.data = x, .ambient = "a", .order = {}},
                {.data = x, .ambient = "a", .order = {"c"}},
                {.data = x, .ambient = "b", .order = {"c", "b", "a", "b"}},
                {.data = y, .ambient = std::nullopt, .order = {"b"}},
            }},
        SequenceCase{"heldTaskIsNotAmbient", {task("a", whenX), chooserWidget("b", whenX)},
            {
                {.data = x, .ambient = "b", .started = {{"a", "main"}}, .order = {"a", "b"}},
            }},
        SequenceCase{"dismissedHeldWidgetLeavesItToTheFallback", {chooserWidget("h", whenX), chooserWidget("f")},
            {
                {.data = x, .ambient = "f", .dismissed = {"h"}, .fallback = Fallback::widget("f")},
                {.data = x, .ambient = "h", .fallback = Fallback::widget("f"), .fillingIn = fills("f")},
            }},
        SequenceCase{"automaticPicksHighestPriorityAmbient",
            {chooserWidget("x", R"("ambient": true, "priority": 1)"), chooserWidget("y", R"("ambient": true, "priority": 5)"),
                chooserWidget("s", R"("ambient": true, "priority": 9, "show_when": {"app": "never"})"),
                chooserWidget("p", R"("priority": 7)"), chooserWidget("n", R"("ambient": true, "priority": -3)")},
            {
                {.data = empty, .ambient = "y", .fallback = Fallback::automatic(), .fillingIn = fills("y")},
                {.data = empty, .ambient = "x", .dismissed = {"y"}, .fallback = Fallback::automatic()},
                {.data = empty, .ambient = "n", .dismissed = {"x", "y"}, .fallback = Fallback::automatic()},
                {.data = empty, .ambient = std::nullopt, .dismissed = {"n", "x", "y"}, .fallback = Fallback::automatic()},
            }},
        SequenceCase{"automaticTieGoesToSmallerIdentifier",
            {chooserWidget("m", R"("ambient": true, "priority": 2)"), chooserWidget("k", R"("ambient": true, "priority": 2)")},
            {
                {.data = empty, .ambient = "k", .fallback = Fallback::automatic()},
            }},
        SequenceCase{"fallbackWidgetRules", {chooserWidget("f"), chooserWidget("g", R"("only_when_opened": true)")},
            {
                {.data = empty, .ambient = "f", .fallback = Fallback::widget("f"), .fillingIn = fills("f")},
                {.data = empty, .dismissed = {"f"}, .fallback = Fallback::widget("f"), .fillingIn = fills(std::nullopt)},
                {.data = empty, .fallback = Fallback::widget("missing"), .fillingIn = fills(std::nullopt)},
                {.data = empty, .ambient = "g", .fallback = Fallback::widget("g")},
                {.data = empty, .fallback = Fallback::none(), .fillingIn = fills(std::nullopt)},
            }},
        SequenceCase{"onlyWhenOpenedNeverHoldsNorFillsAutomatically",
            {chooserWidget("o",
                R"("only_when_opened": true, "ambient": true, "show_when": {}, "triggers": [{"when": {}, "open": "s1"}])")},
            {
                {.data = empty, .started = {{"o", "s1"}}, .fallback = Fallback::automatic(), .holding = Ids{},
                    .fillingIn = fills(std::nullopt)},
            }},
        SequenceCase{"fillingInSetWhileAHeldWidgetIsAmbient", {chooserWidget("h", whenX), chooserWidget("f", R"("ambient": true)")},
            {
                {.data = x, .ambient = "h", .fallback = Fallback::automatic(), .holding = Ids{"h"}, .fillingIn = fills("f")},
            }},
        SequenceCase{"widgetLeftOutAndPassedAgainStartsAgain",
            {task("t", whenX), chooserWidget("w", R"("triggers": [{"when": {"app": "x"}, "open": "s1"}])")},
            {
                {.data = x, .started = {{"t", "main"}, {"w", "s1"}}},
                {.data = x, .started = {}, .only = std::vector<std::string>{"w"}, .holding = Ids{}},
                {.data = x, .started = {{"t", "main"}}},
                {.data = x, .started = {}, .only = std::vector<std::string>{}, .holding = Ids{}},
                {.data = x, .started = {{"t", "main"}, {"w", "s1"}}},
            }},
        SequenceCase{"matchesConditionsHold",
            {chooserWidget("m", R"("show_when": {"url": {"matches": "github\\.com/[^/]+/pull"}})")},
            {
                {.data = R"({"url": "https://github.com/acme/pull/3"})", .ambient = "m"},
                {.data = R"({"url": "https://github.com/acme"})", .holding = Ids{}},
            }}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(WidgetChooser, EmptyWidgetListEmptiesItsMemory)
{
    const auto spec = WidgetSpec::fromJSON(task("t", whenX));
    WidgetChooser chooser;
    chooser.update({&spec}, json(R"({"app": "x"})"), {}, Fallback::automatic(), {});
    EXPECT_EQ(chooser.update({}, json(R"({"app": "x"})"), {}, Fallback::automatic(), {}), WidgetChooser::Decision{});
    EXPECT_TRUE(chooser.holding().empty());
    EXPECT_FALSE(chooser.fillingIn());
}

TEST(WidgetChooser, WidgetWhoseInitialStateIsMissingIsNoTask)
{
    auto spec = WidgetSpec::fromJSON(task("m", R"("show_when": {})"));
    spec.initial = "gone";
    WidgetChooser chooser;
    const auto decision = chooser.update({&spec}, json("{}"), {}, Fallback::none(), {});
    EXPECT_EQ(decision, (WidgetChooser::Decision{"m", {}}));
}

} // namespace


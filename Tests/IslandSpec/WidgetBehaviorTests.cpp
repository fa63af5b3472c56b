// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WidgetBehavior.h"
#include "IslandSpec/WidgetSpec.h"

#include <cmath>

using tessellon::spec::behavior;
using tessellon::spec::Conditions;
using tessellon::spec::WidgetBehavior;
using tessellon::spec::WidgetSpec;
using Kind = WidgetBehavior::Kind;

namespace {

std::optional<std::string> appName(const std::string& app)
{
    if (app == "org.mozilla.firefox")
        return "Firefox";
    return std::nullopt;
}

// A widget whose initial state "main" is a task when asked; "calm" is never one.
std::string behaviorWidget(const std::string& extra, const std::string& initial = "calm")
{
    return R"({"id": "w", "initial": ")" + initial
        + R"(", "states": {"main": {"task": true}, "calm": {}, "s1": {}})" + (extra.empty() ? "" : ", " + extra) + "}";
}

struct BehaviorCase {
    const char* name;
    std::string widget;
    WidgetBehavior expected;
};

void PrintTo(const BehaviorCase& c, std::ostream* os) { *os << c.name; }

class WidgetBehaviorDescribe : public testing::TestWithParam<BehaviorCase> {};

TEST_P(WidgetBehaviorDescribe, TellsHowTheWidgetComesUp)
{
    const auto& c = GetParam();
    EXPECT_EQ(behavior(WidgetSpec::fromJSON(c.widget), appName), c.expected);
}

const std::string twoTabsWatches = R"("watch": [{"script": "tabs.sh", "as": "tabs"}, {"script": "other.sh", "as": "tabs"}])";

INSTANTIATE_TEST_SUITE_P(Cases, WidgetBehaviorDescribe,
    testing::Values(
        BehaviorCase{"popsUpWithTaskInitialState", behaviorWidget(R"("show_when": {"mode": "x"})", "main"),
            {Kind::popsUp, {R"(mode is "x")"}, {}}},
        BehaviorCase{"ambientWithCalmInitialState", behaviorWidget(R"("show_when": {"mode": "x"})"),
            {Kind::ambient, {R"(mode is "x")"}, {}}},
        BehaviorCase{"onlyWhenOpenedIsOnDemandButKeepsTriggers",
            behaviorWidget(R"("only_when_opened": true, "ambient": true, "show_when": {"mode": "x"},
                "triggers": [{"when": {"n": 1}, "open": "s1"}, {"when": {}, "open": "main"}])"),
            {Kind::onDemand, {}, {{"s1", {"n is 1"}}, {"main", {}}}}},
        BehaviorCase{"ambientWithoutConditionsIsAlwaysOn", behaviorWidget(R"("ambient": true)"), {Kind::alwaysOn, {}, {}}},
        BehaviorCase{"plainWidgetIsOnDemand", behaviorWidget(""), {Kind::onDemand, {}, {}}},
        BehaviorCase{"appNamedByTheNamer", behaviorWidget(R"("show_when": {"app": "org.mozilla.firefox"})"),
            {Kind::ambient, {"Firefox is in front"}, {}}},
        BehaviorCase{"appUnknownToTheNamer", behaviorWidget(R"("show_when": {"app": "org.gnome.Nautilus"})"),
            {Kind::ambient, {"org.gnome.Nautilus is in front"}, {}}},
        BehaviorCase{"appThatIsNotTextIsAnyOtherPath", behaviorWidget(R"("show_when": {"app": 1})"),
            {Kind::ambient, {"app is 1"}, {}}},
        BehaviorCase{"addressEqualsAndMatches",
            behaviorWidget(R"("triggers": [{"when": {"url": "https://x.org"}, "open": "s1"},
                {"when": {"url": {"matches": "github\\.com"}}, "open": "s1"}])"),
            {Kind::onDemand, {}, {{"s1", {"the address is https://x.org"}}, {"s1", {"the address matches \u201Cgithub\\.com\u201D"}}}}},
        BehaviorCase{"otherPathsAsJSON",
            behaviorWidget(R"("show_when": {"mode": "focus", "count": 3, "ratio": 0.5, "on": true, "gone": null,
                "list": [1, "a"], "obj": {"z": 1, "a": {}}, "title": {"matches": "^Re:"}})"),
            {Kind::ambient,
                {R"(count is 3)", R"(gone is null)", R"(list is [1,"a"])", R"(mode is "focus")",
                    R"(obj is {"a":{},"z":1})", R"(on is true)", R"(ratio is 0.5)", "title matches \u201C^Re:\u201D"},
                {}}},
        BehaviorCase{"conditionsOnOneScriptReadAsOnePhrase",
            behaviorWidget(twoTabsWatches + R"(, "show_when": {"tabs": 1, "tabs.count": 3, "mode": "m"})"),
            {Kind::ambient, {"mode is \"m\"", "tabs.sh reports it"}, {}}},
        BehaviorCase{"leadingNameSkipsEmptyParts", behaviorWidget(twoTabsWatches + R"(, "show_when": {".tabs.count": 3})"),
            {Kind::ambient, {"tabs.sh reports it"}, {}}},
        BehaviorCase{"notificationAndCalendarWatches",
            behaviorWidget(R"("watch": [{"notification": "org.mpris.changed", "as": "player"}, {"calendar": "next", "as": "meeting"}],
                "show_when": {"player.state": "playing", "meeting.soon": true})"),
            {Kind::ambient, {"your calendar says so", "org.mpris.changed says so"}, {}}},
        BehaviorCase{"watchOfAnotherWidgetIsNoWatch", behaviorWidget(R"("show_when": {"tabs": 1})"),
            {Kind::ambient, {"tabs is 1"}, {}}},
        BehaviorCase{"appAndAddressRulesComeBeforeWatches",
            behaviorWidget(R"("watch": [{"script": "a.sh", "as": "app"}, {"script": "u.sh", "as": "url"}],
                "show_when": {"app": "org.mozilla.firefox", "url": 5})"),
            {Kind::ambient, {"Firefox is in front", "u.sh reports it"}, {}}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(WidgetBehavior, ValueWithoutJSONFormLeavesThePhraseOpen)
{
    auto spec = WidgetSpec::fromJSON(behaviorWidget(R"("show_when": {})"));
    spec.conditions->fields.push_back({"level", Conditions::Equals{std::nan("")}});
    EXPECT_EQ(behavior(spec, appName).when, std::vector<std::string>{"level is "});
}

} // namespace

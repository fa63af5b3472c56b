// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WidgetSpec.h"

#include <unicode/utf8.h>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;
using tessellon::testing::loadFailure;

namespace {

struct Case {
    const char* name;
    std::string document;
    std::optional<std::string> failure;
};

class WidgetLoad : public ::testing::TestWithParam<Case> {};

TEST_P(WidgetLoad, ReportsOnlyTheFirstProblem)
{
    EXPECT_EQ(loadFailure(GetParam().document), GetParam().failure) << GetParam().document;
}

// A widget with states a and b, whose state a holds the given members.
std::string twoStates(const std::string& stateA, const std::string& extra = "")
{
    return R"({"id": "w", "initial": "a", )" + extra + R"("states": {"a": )" + stateA + R"(, "b": {}}})";
}

std::string nested(int depth)
{
    std::string document = R"({"id": "w", "initial": "a", "states": {"a": {"expanded": {"blocks": [)";
    std::string closing;
    for (int i = 0; i < depth; ++i) {
        document += R"({"row": [)";
        closing += "]}";
    }
    return document + closing + "]}}}}";
}

// Levels: the document, states, a, expanded and blocks, then an object and an array per row; the
// array of the 62nd row would be level 129.
std::string tooDeep()
{
    std::string path = "states.a.expanded.blocks[0]";
    for (int row = 2; row <= 63; ++row)
        path += ".row[0]";
    return path.substr(0, path.size() - 3) + ": nested deeper than 128 levels";
}

INSTANTIATE_TEST_SUITE_P(WidgetSpec, WidgetLoad,
    ::testing::Values(Case{"Smallest", R"({"id": "w", "initial": "a", "states": {"a": {}}})", std::nullopt},
        Case{"NotJSON", R"({"id": "w",)", "parse error at line 1, column 12: syntax error while parsing object key - "
                                          "unexpected end of input; expected string literal"},
        Case{"Empty", "", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                          "expected '[', '{', or a literal"},
        Case{"TopLevelArray", R"([])", "expected an object, found an array"},
        Case{"NoID", R"({"initial": "a", "states": {"a": {}}})", "id: missing"},
        Case{"NoIDNoInitial", R"({"states": {}})", "id: missing"},
        Case{"NullID", R"({"id": null, "initial": "a", "states": {"a": {}}})", "id: expected a string, found null"},
        Case{"NameAsNumber", R"({"id": "w", "name": 1, "initial": "a", "states": {"a": {}}})", "name: expected a string, found a number"},
        Case{"FirstWrongKeyInOrder", R"({"id": "w", "states": [], "priority": "high", "initial": "a"})",
            "priority: expected an integer, found a string"},
        Case{"FractionalPriority", R"({"id": "w", "priority": 2.5, "initial": "a", "states": {"a": {}}})",
            "priority: expected an integer, found 2.5"},
        Case{"UnknownShortcut", R"({"id": "w", "shortcut": "cmd+f13", "initial": "a", "states": {"a": {}}})",
            "shortcut: unknown key: cmd+f13"},
        Case{"EmptyShortcut", R"({"id": "w", "shortcut": "", "initial": "a", "states": {"a": {}}})", "shortcut: unknown key: "},
        Case{"TriggerWithoutOpen", R"({"id": "w", "triggers": [{"when": {}}], "initial": "a", "states": {"a": {}}})",
            "triggers[0].open: missing"},
        Case{"TriggerWithoutWhen", R"({"id": "w", "triggers": [{"open": "a"}], "initial": "a", "states": {"a": {}}})",
            "triggers[0].when: missing"},
        Case{"StatesAsList", R"({"id": "w", "initial": "a", "states": []})", "states: expected an object, found an array"},
        Case{"EmptyStates", R"({"id": "w", "initial": "a", "states": {}})", R"(opens_at: no state named "a")"},
        Case{"MissingInStateBlocks", twoStates(R"({"expanded": {"blocks": [{"bars": {}}]}})"),
            "states.a.expanded.blocks[0].bars.from: missing"},
        Case{"WatchFailure", twoStates("{}", R"("watch": [{"as": "x", "calendar": "later"}], )"),
            "watch[0].calendar: unknown calendar watch: later (next)"},
        Case{"CommandFailure", twoStates("{}", R"("commands": {"play": {"phrase": "Play {song}", "do": []}}, )"),
            "commands.play.phrase: names {song}, which the command doesn't declare"},
        Case{"PreviewStatesOfWrongType", twoStates("{}", R"("preview": {"states": "a"}, )"),
            "preview.states: expected an array, found a string"},
        Case{"UnknownKeysIgnored", twoStates(R"({"colour": 1})", R"("extra": [1], "triggers": [{"when": {}, "open": "b", "x": 1}], "preview": {"y": 2}, )"),
            std::nullopt},
        Case{"KeyGoesNowhere", twoStates(R"({"keys": [{"key": "k", "do": [{"go": "c"}]}]})"),
            R"(states.a.keys[0].do[0].go: no state named "c")"},
        Case{"ReadFailureBeforeReference", twoStates(R"({"keys": [{"key": "k", "do": [{"go": "c"}]}], "open": 1})"),
            "states.a.open: expected a boolean, found a number"},
        Case{"RunReportsThenBeforeElse", twoStates(R"({"on_enter": [{"run": "x.sh", "then": "t", "else": "e"}]})"),
            R"(states.a.on_enter[0].then: no state named "t")"},
        Case{"KeyBeforeTrigger", twoStates(R"({"keys": [{"key": "k", "do": [{"go": "c"}]}]})", R"("triggers": [{"when": {}, "open": "d"}], )"),
            R"(states.a.keys[0].do[0].go: no state named "c")"},
        Case{"EntryGoesBack", twoStates(R"({"on_enter": [{"go": "a"}]})"),
            R"(states.a.on_enter[0].go: goes back to "a", whose on_enter would then run again, forever)"},
        Case{"EntryRunReturns", twoStates(R"({"on_enter": ["dismiss", {"run": "x.sh", "then": "a"}]})"),
            R"(states.a.on_enter[1].then: goes back to "a", whose on_enter would then run again, forever)"},
        Case{"EntryCycleThroughTwoStates",
            R"({"id": "w", "initial": "a", "states": {"a": {"on_enter": [{"go": "b"}]}, "b": {"on_enter": [{"go": "a"}]}}})",
            R"(states.b.on_enter[0].go: goes back to "a", whose on_enter would then run again, forever)"},
        Case{"EntryCycleOfThree",
            R"({"id": "w", "initial": "a", "states": {"a": {"on_enter": [{"go": "c"}]}, "b": {"on_enter": [{"go": "a"}]},
                "c": {"on_enter": [{"set": {}}, {"go": "b"}]}}})",
            R"(states.b.on_enter[0].go: goes back to "a", whose on_enter would then run again, forever)"},
        Case{"EntryChainWithoutCycle",
            R"({"id": "w", "initial": "a", "states": {"a": {"on_enter": [{"go": "b"}]}, "b": {"on_enter": [{"go": "c"}]},
                "c": {}, "d": {"on_enter": [{"go": "b"}]}}})",
            std::nullopt},
        Case{"ScriptedLoopAllowed",
            R"({"id": "w", "initial": "a", "states": {"a": {"on_enter": [{"run": "x.sh", "then": "b"}]}, "b": {"on_enter": [{"run": "y.sh", "then": "a"}]}}})",
            std::nullopt},
        Case{"OpensAtMissing", twoStates("{}", R"("opens_at": "z", )"), R"(opens_at: no state named "z")"},
        Case{"InitialMissingWithoutOpensAt", R"({"id": "w", "initial": "z", "states": {"a": {}}})", R"(opens_at: no state named "z")"},
        Case{"InitialMissingWithOpensAt", R"({"id": "w", "initial": "z", "opens_at": "a", "states": {"a": {}}})",
            R"(initial: no state named "z")"},
        Case{"TriggerOpensNothing", twoStates("{}", R"("triggers": [{"when": {}, "open": "b"}, {"when": {}, "open": "q"}], )"),
            R"(triggers[1].open: no state named "q")"},
        Case{"CommandUsesUndeclaredInput",
            twoStates("{}", R"("commands": {"find": {"do": [{"copy": "x"}, {"ask": "{{ input.query }}", "stream_to": "r"}]}}, )"),
            R"(commands.find.do[1]: uses input "query", which the command doesn't declare)"},
        Case{"DeclaredUnusedInputIsFine", twoStates("{}", R"("commands": {"find": {"inputs": {"q": {"type": "string"}}, "do": []}}, )"),
            std::nullopt},
        Case{"PreviewStatesUnchecked", twoStates("{}", R"("preview": {"states": ["nowhere"], "data": [1]}, )"), std::nullopt},
        Case{"DeepestAllowedNesting", nested(60), std::nullopt},
        Case{"TooDeep", nested(70), tooDeep()}),
    [](const auto& testCase) { return testCase.param.name; });

struct DerivedCase {
    const char* members;
    bool anytime;
    bool hasConditions;
    bool ambient;
};

class WidgetDerived : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(WidgetDerived, DerivesAnytimeConditionsAndAmbient)
{
    const auto widget = WidgetSpec::fromJSON(
        R"({"id": "w", "initial": "a", )" + std::string(GetParam().members) + R"("states": {"a": {}, "b": {}}})");
    EXPECT_EQ(widget.anytime, GetParam().anytime) << GetParam().members;
    EXPECT_EQ(widget.conditions.has_value(), GetParam().hasConditions) << GetParam().members;
    EXPECT_EQ(widget.ambient, GetParam().ambient) << GetParam().members;
}

INSTANTIATE_TEST_SUITE_P(WidgetSpec, WidgetDerived,
    ::testing::Values(DerivedCase{"", true, false, false},
        DerivedCase{R"("show_when": {"x": 1}, )", false, true, false},
        DerivedCase{R"("show_when": {"x": 1}, "opens_at": "b", )", true, true, false},
        DerivedCase{R"("show_when": {"x": 1}, "opens_at": "a", )", false, true, false},
        DerivedCase{R"("show_when": {"x": 1}, "only_when_opened": true, )", true, false, false},
        DerivedCase{R"("show_when": {"x": 1}, "anytime": true, )", true, true, false},
        DerivedCase{R"("only_when_opened": true, "anytime": false, )", false, false, false},
        DerivedCase{R"("ambient": true, )", true, false, true},
        DerivedCase{R"("ambient": true, "only_when_opened": true, )", true, false, false}));

bool isValidUTF8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// The parser quotes the bytes it stopped at; a character cut in two or a stray byte must not make
// the error text itself unreadable.
TEST(WidgetSpec, SyntaxErrorTextsAreValidUTF8)
{
    for (const std::string& document : {std::string("{\"id\": \"w\xc3"), std::string("{\"id\": \"\xe2\x82\""),
             std::string("{\"id\": \xf0\x9f\x98}"), std::string("\xff\xfe{}"), std::string("{\"\xc3\xa9\": \xc3")}) {
        const auto failure = loadFailure(document);
        ASSERT_TRUE(failure) << document;
        EXPECT_TRUE(failure->starts_with("parse error")) << *failure;
        EXPECT_TRUE(isValidUTF8(*failure)) << *failure;
    }
}

TEST(WidgetSpec, ReadsEveryTopLevelField)
{
    const auto widget = WidgetSpec::fromJSON(R"({
        "id": "clock", "name": "Clock", "description": "Time", "icon": "clock.png", "priority": -2,
        "shortcut": "CMD+K", "remembers": true, "priority_extra": 1, "show_when": {"app": "x"},
        "watch": [{"as": "t", "script": "t.sh"}], "commands": {"b": {"do": []}, "a": {"do": []}},
        "triggers": [{"when": {"t": 1}, "open": "alarm"}], "initial": "main", "opens_at": "alarm",
        "states": {"main": {"task": true, "stays_on_click_outside": true}, "alarm": {"dismiss_after": 2.5}},
        "preview": {"states": ["main"], "data": {"t": "12:00"}}, "shortcut_note": null})");
    EXPECT_EQ(widget.id, "clock");
    EXPECT_EQ(widget.name, "Clock");
    EXPECT_EQ(widget.description, "Time");
    EXPECT_EQ(widget.icon, "clock.png");
    EXPECT_EQ(widget.priority, -2);
    EXPECT_EQ(widget.shortcut, (KeyCombo{40, {KeyCombo::Modifier::command}}));
    EXPECT_TRUE(widget.remembers);
    EXPECT_EQ(widget.watch.size(), 1u);
    EXPECT_EQ(widget.commands.size(), 2u);
    ASSERT_EQ(widget.triggers.size(), 1u);
    EXPECT_EQ(widget.triggers[0].open, "alarm");
    EXPECT_EQ(widget.opensAt, "alarm");
    EXPECT_TRUE(widget.startsAsTask());
    EXPECT_TRUE(widget.states.at("main").staysOnClickOutside());
    EXPECT_FALSE(widget.states.at("alarm").staysOnClickOutside());
    EXPECT_EQ(widget.states.at("alarm").dismissAfter, 2.5);
    ASSERT_TRUE(widget.preview);
    EXPECT_EQ(widget.preview->states, std::vector<std::string>{"main"});
    EXPECT_EQ(widget.preview->data, json(R"({"t": "12:00"})"));
}

TEST(WidgetSpec, NullOptionalsCountAsAbsent)
{
    const auto widget = WidgetSpec::fromJSON(
        R"({"id": "w", "name": null, "priority": null, "shortcut": null, "watch": null, "opens_at": null,
            "preview": {"data": null}, "initial": "a", "states": {"a": {"compact": null, "task": null}}})");
    EXPECT_FALSE(widget.name);
    EXPECT_EQ(widget.priority, 0);
    EXPECT_FALSE(widget.shortcut);
    EXPECT_EQ(widget.opensAt, "a");
    EXPECT_FALSE(widget.preview->data);
    EXPECT_FALSE(widget.startsAsTask());
}

TEST(WidgetSpec, StartsAsTaskOnlyWithAnExistingTaskState)
{
    WidgetSpec widget;
    widget.initial = "gone";
    EXPECT_FALSE(widget.startsAsTask());
    widget.states["gone"].task = false;
    EXPECT_FALSE(widget.startsAsTask());
    widget.states["gone"].task = true;
    EXPECT_TRUE(widget.startsAsTask());
}

TEST(WidgetSpec, AllActionsFollowTheFileInFixedOrder)
{
    const auto widget = WidgetSpec::fromJSON(R"({"id": "w", "initial": "s", "states": {
        "s": {
            "keys": [{"key": "k", "do": ["dismiss", {"go": "b"}]}],
            "on_enter": [{"set": {}}],
            "compact": {"leading": [{"symbol": "x"}, {"button": {"symbol": "y", "do": [{"copy": "1"}]}}],
                        "trailing": {"button": {"symbol": "z", "do": [{"copy": "2"}]}}},
            "expanded": {"blocks": [
                {"button": {"label": "b", "do": [{"copy": "3"}]}},
                {"stack": [{"text": "t"}, {"row": [{"input": {"do": [{"copy": "4"}]}}]}]},
                {"list": {"from": "i", "title": "t", "do": [{"copy": "5"}]}},
                {"slider": {"value": "1", "max": "2", "on_change": [{"copy": "6"}]}},
                {"swatches": {"from_image": "a.png", "on_click": [{"copy": "7"}]}}]}},
        "b": {"on_enter": ["start_over"]}},
        "commands": {"z": {"do": [{"copy": "9"}]}, "m": {"do": [{"copy": "8"}]}}})");
    std::vector<std::string> paths;
    for (const auto& [path, action] : widget.allActions())
        paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "states.b.on_enter[0]",
                         "states.s.expanded.blocks[0].button.do[0]",
                         "states.s.expanded.blocks[1].stack[1].row[0].input.do[0]",
                         "states.s.expanded.blocks[2].list.do[0]",
                         "states.s.expanded.blocks[3].slider.on_change[0]",
                         "states.s.expanded.blocks[4].swatches.on_click[0]",
                         "states.s.compact.leading[1].button.do[0]",
                         "states.s.compact.trailing.button.do[0]",
                         "states.s.on_enter[0]",
                         "states.s.keys[0].do[0]",
                         "states.s.keys[0].do[1]",
                         "commands.m.do[0]",
                         "commands.z.do[0]",
                     }));
    EXPECT_EQ(widget.allActions().at(1).action, Action{Action::Copy{"3"}});
}

TEST(WidgetSpec, InputsNameTheCommandsThereAre)
{
    const auto widget = WidgetSpec::fromJSON(R"({"id": "player", "initial": "a", "states": {"a": {}},
        "commands": {"stop": {"do": []}, "play": {"inputs": {"n": {"type": "number"}}, "do": []}}})");
    EXPECT_EQ(std::get<InputProblem>(widget.inputs("pause", json("{}"))).description,
        "player has no command pause; it has play, stop");
    EXPECT_EQ(std::get<CommandSpec::Values>(widget.inputs("play", json(R"({"n": "2"})"))).at("n"), JSONValue(2));

    const auto bare = WidgetSpec::fromJSON(R"({"id": "w", "initial": "a", "states": {"a": {}}})");
    EXPECT_EQ(std::get<InputProblem>(bare.inputs("go", json("{}"))).description, "w has no command go; it has ");
}

struct HandOffCase {
    const char* name;
    std::vector<std::string> documents;
    std::vector<std::string> problems;
};

class HandOffs : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(HandOffs, ReportsEveryBrokenHandOffInOrder)
{
    std::vector<WidgetSpec> widgets;
    for (const auto& document : GetParam().documents)
        widgets.push_back(WidgetSpec::fromJSON(document));
    std::vector<std::string> problems;
    for (const auto& problem : checkHandOffs(widgets))
        problems.push_back(problem.description());
    EXPECT_EQ(problems, GetParam().problems);
}

std::string opener(const char* id, const char* action, const char* states = R"("start": {})")
{
    return std::string(R"({"id": ")") + id + R"(", "initial": "start", "states": {)" + states
        + R"(, "x": {"keys": [{"key": "k", "do": [)" + action + "]}]}}}";
}

INSTANTIATE_TEST_SUITE_P(WidgetSpec, HandOffs,
    ::testing::Values(HandOffCase{"None", {}, {}},
        HandOffCase{"NoOpenWidget", {opener("a", R"("dismiss")")}, {}},
        HandOffCase{"SoundWithoutState", {opener("a", R"({"open_widget": "b"})"), opener("b", R"("dismiss")")}, {}},
        HandOffCase{"UnknownWidget", {opener("clock", R"({"open_widget": "timer"})")},
            {R"(clock: states.x.keys[0].do[0]: no widget named "timer")"}},
        HandOffCase{"UnknownState", {opener("a", R"({"open_widget": "b", "state": "nope"})"), opener("b", R"("dismiss")")},
            {R"(a: states.x.keys[0].do[0]: b has no state named "nope")"}},
        HandOffCase{"OwnState", {opener("a", R"({"open_widget": "a", "state": "start"})")}, {}},
        HandOffCase{"FirstOfSharedIdentifier",
            {opener("a", R"({"open_widget": "a", "state": "only"})", R"("start": {}, "only": {})"),
                opener("a", R"({"open_widget": "a", "state": "start"})", R"("start": {}, "other": {})")},
            {}},
        HandOffCase{"SecondOfSharedIdentifierIsExamined",
            {opener("a", R"("dismiss")"), opener("a", R"({"open_widget": "a", "state": "other"})", R"("start": {}, "other": {})")},
            {R"(a: states.x.keys[0].do[0]: a has no state named "other")"}},
        HandOffCase{"SeveralInOrder",
            {opener("b", R"({"open_widget": "q"}, {"open_widget": "r"})"), opener("a", R"({"open_widget": "s"})")},
            {R"(b: states.x.keys[0].do[0]: no widget named "q")", R"(b: states.x.keys[0].do[1]: no widget named "r")",
                R"(a: states.x.keys[0].do[0]: no widget named "s")"}}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

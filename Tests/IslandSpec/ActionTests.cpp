// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Action.h"
#include "IslandSpec/KeySpec.h"

#include <unordered_set>
#include <variant>

using namespace tessellon::spec;
using tessellon::testing::failureOf;
using tessellon::testing::json;

namespace {

// The action stands second in the entry actions of a state named main.
std::string entryActions(const std::string& action)
{
    return R"({"states": {"main": {"on_enter": ["dismiss", )" + action + "]}}}";
}

std::vector<Action> readEntryActions(const Reader& reader)
{
    const Reader states = reader.required("states");
    const Reader main = states.required("main");
    return main.required("on_enter").list(Action::read);
}

struct ActionCase {
    const char* name;
    const char* action;
    std::variant<Action, std::string> expected; // the action read, or the failure's text
};

class ActionRead : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionRead, ReadsTheCaseOrFailsAtItsPath)
{
    const auto& c = GetParam();
    const auto document = json(entryActions(c.action));
    try {
        const auto actions = readEntryActions(Reader(document));
        ASSERT_TRUE(std::holds_alternative<Action>(c.expected)) << "read, expected " << std::get<std::string>(c.expected);
        EXPECT_EQ(actions.at(1), std::get<Action>(c.expected));
    } catch (const ReadFailure& failure) {
        ASSERT_TRUE(std::holds_alternative<std::string>(c.expected)) << SpecError(failure).description();
        EXPECT_EQ(SpecError(failure).description(), std::get<std::string>(c.expected));
    }
}

const std::string at = "states.main.on_enter[1]";

INSTANTIATE_TEST_SUITE_P(Action, ActionRead,
    ::testing::Values(ActionCase{"Dismiss", R"("dismiss")", Action{Action::Dismiss{}}},
        ActionCase{"StartOver", R"("start_over")", Action{Action::StartOver{}}},
        ActionCase{"WordIsCaseSensitive", R"("Dismiss")", at + ": unknown action: Dismiss"},
        ActionCase{"UnknownWord", R"("close")", at + ": unknown action: close"},
        ActionCase{"EmptyObject", R"({})", at + ": unknown action: (empty)"},
        ActionCase{"UnknownMember", R"({"beep": 1})", at + ": unknown action: beep"},
        ActionCase{"OnlyNullMembers", R"({"go": null})", at + ": unknown action: go"},
        ActionCase{"Number", R"(3)", at + ": expected an object, found a number"},
        ActionCase{"Null", R"(null)", at + ": expected an object, found null"},
        ActionCase{"Array", R"(["go"])", at + ": expected an object, found an array"},
        ActionCase{"CopyBeforeGo", R"({"go": "b", "copy": "a"})", Action{Action::Copy{"a"}}},
        ActionCase{"RunBeforeGo", R"({"go": "b", "run": "x.sh"})", Action{Action::Run{"x.sh", {}, {}, {}, {}}}},
        ActionCase{"NullRunSkipped", R"({"run": null, "go": "b"})", Action{Action::Go{"b"}}},
        ActionCase{"TestedMemberOfWrongType", R"({"copy": 3, "go": "b"})", at + ".copy: expected a string, found a number"},
        ActionCase{"RunWithEveryField", R"({"run": "sub/x.sh", "while": "w", "then": "t", "else": "e", "stream_to": "out"})",
            Action{Action::Run{"sub/x.sh", "w", "t", "e", "out"}}},
        ActionCase{"RunStateOfWrongType", R"({"run": "x.sh", "then": 1})", at + ".then: expected a string, found a number"},
        ActionCase{"Ask", R"({"ask": "why?", "stream_to": "answer", "else": "failed"})",
            Action{Action::Ask{"why?", "answer", {}, {}, "failed"}}},
        ActionCase{"AskWithoutStreamTo", R"({"ask": "why?"})", at + ".stream_to: missing"},
        ActionCase{"AskWithNullStreamTo", R"({"ask": "why?", "stream_to": null})", at + ".stream_to: missing"},
        ActionCase{"Reply", R"({"reply": "{{answer}}"})", Action{Action::Reply{"{{answer}}"}}},
        ActionCase{"CopyImage", R"({"copy_image": "{{cover}}"})", Action{Action::CopyImage{"{{cover}}"}}},
        ActionCase{"PasteIn", R"({"paste_in": "hello"})", Action{Action::PasteIn{"hello"}}},
        ActionCase{"OpenURL", R"({"open_url": "https://example.com"})", Action{Action::OpenURL{"https://example.com"}}},
        ActionCase{"EmptySet", R"({"set": {}})", Action{Action::Set{}}},
        ActionCase{"Set", R"({"set": {"b": "2", "a": "{{x}}"}})", Action{Action::Set{{{"a", "{{x}}"}, {"b", "2"}}}}},
        ActionCase{"SetWithNumber", R"({"set": {"a": 1}})", at + ".set.a: expected a string, found a number"},
        ActionCase{"Refresh", R"({"refresh": "poll.sh"})", Action{Action::Refresh{"poll.sh"}}},
        ActionCase{"OpenWidgetAlone", R"({"open_widget": "clock"})", Action{Action::OpenWidget{"clock", {}, {}}}},
        ActionCase{"OpenWidget", R"({"open_widget": "clock", "state": "alarm", "with": {"t": "{{time}}"}})",
            Action{Action::OpenWidget{"clock", "alarm", {{"t", "{{time}}"}}}}},
        ActionCase{"OpenWidgetWithBadValue", R"({"open_widget": "clock", "with": {"t": true}})",
            at + ".with.t: expected a string, found a boolean"},
        ActionCase{"AbsoluteScript", R"({"run": "/bin/sh"})", at + ".run: script outside the widget folder: /bin/sh"},
        ActionCase{"ParentScript", R"({"run": "../x.sh"})", at + ".run: script outside the widget folder: ../x.sh"},
        ActionCase{"ParentInsideScript", R"({"run": "a/../../x.sh"})", at + ".run: script outside the widget folder: a/../../x.sh"},
        ActionCase{"DotsInName", R"({"run": "..x.sh"})", Action{Action::Run{"..x.sh", {}, {}, {}, {}}}},
        ActionCase{"RefreshOutside", R"({"refresh": "/tmp/x"})", at + ".refresh: script outside the widget folder: /tmp/x"}),
    [](const auto& testCase) { return testCase.param.name; });

struct KeyCase {
    const char* name;
    const char* binding;
    std::optional<std::string> failure;
};

class KeySpecRead : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySpecRead, FailsAtTheBindingsMember)
{
    const std::string document = R"({"states": {"main": {"keys": [{"key": "esc", "do": ["dismiss"]}, {}, )"
        + std::string(GetParam().binding) + "]}}}";
    const auto failure = failureOf(document, [](const Reader& reader) {
        const Reader states = reader.required("states");
        const Reader main = states.required("main");
        const Reader keys = main.required("keys");
        KeySpec::read(keys.element(0));
        KeySpec::read(keys.element(2));
    });
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(KeySpec, KeySpecRead,
    ::testing::Values(KeyCase{"Valid", R"({"key": "cmd+k", "label": "Go", "when": "x", "do": [{"go": "a"}]})", std::nullopt},
        KeyCase{"EmptyDo", R"({"key": "k", "do": []})", std::nullopt},
        KeyCase{"UnknownKey", R"({"key": "hyper+k", "do": []})", "states.main.keys[2].key: unknown key: hyper+k"},
        KeyCase{"EmptyKey", R"({"key": "", "do": []})", "states.main.keys[2].key: unknown key: "},
        KeyCase{"NoKey", R"({"do": []})", "states.main.keys[2].key: missing"},
        KeyCase{"NoDo", R"({"key": "k"})", "states.main.keys[2].do: missing"},
        KeyCase{"AskWithoutStreamTo", R"({"key": "k", "do": [{"ask": "q"}]})", "states.main.keys[2].do[0].stream_to: missing"},
        KeyCase{"LabelOfWrongType", R"({"key": "k", "label": 3, "do": []})",
            "states.main.keys[2].label: expected a string, found a number"},
        KeyCase{"NotAnObject", R"("k")", "states.main.keys[2]: expected an object, found a string"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(KeySpec, KeepsEveryField)
{
    const auto document = json(R"({"key": "Cmd+Return", "label": "Send {{n}}", "when": "ready", "do": ["dismiss"]})");
    const KeySpec binding = KeySpec::read(Reader(document));
    EXPECT_EQ(binding.key, (KeyCombo{36, {KeyCombo::Modifier::command}}));
    EXPECT_EQ(binding.label, "Send {{n}}");
    EXPECT_EQ(binding.when, "ready");
    EXPECT_EQ(binding.actions, std::vector<Action>{Action{Action::Dismiss{}}});
}

struct InputsCase {
    Action action;
    std::vector<std::string> inputs;
};

class InputsUsed : public ::testing::TestWithParam<InputsCase> {};

TEST_P(InputsUsed, ListsInputNamesOfTemplatesInOrder)
{
    EXPECT_EQ(GetParam().action.inputsUsed(), GetParam().inputs);
}

INSTANTIATE_TEST_SUITE_P(Action, InputsUsed,
    ::testing::Values(InputsCase{Action{Action::Copy{"{{input.a}} and {{ input.a }}"}}, {"a", "a"}},
        InputsCase{Action{Action::Copy{"{{ input.city | Paris }}"}}, {"city"}},
        InputsCase{Action{Action::Copy{"{{input.a.b}}"}}, {"a.b"}},
        InputsCase{Action{Action::Copy{"{{ data.input.x }} {{ input }}"}}, {}},
        InputsCase{Action{Action::Run{"{{input.x}}", {}, {}, {}, {}}}, {}},
        InputsCase{Action{Action::Go{"{{input.x}}"}}, {}},
        InputsCase{Action{Action::Ask{"find {{input.q}}", "out", {}, {}, {}}}, {"q"}},
        InputsCase{Action{Action::Set{{{"b", "{{input.y}}"}, {"a", "{{input.x}}"}}}}, {"x", "y"}},
        InputsCase{Action{Action::OpenWidget{"w", "{{input.s}}", {{"k", "{{input.v}}"}}}}, {"v"}}));

TEST(Action, TargetsNameTheMemberOfEachState)
{
    using Targets = std::vector<Action::Target>;
    EXPECT_EQ((Action{Action::Run{"x", "w", {}, "e", {}}}.targets()), (Targets{{"while", "w"}, {"else", "e"}}));
    EXPECT_EQ((Action{Action::Ask{"p", "o", "w", "t", "e"}}.targets()), (Targets{{"while", "w"}, {"then", "t"}, {"else", "e"}}));
    EXPECT_EQ((Action{Action::Go{"b"}}.targets()), (Targets{{"go", "b"}}));
    EXPECT_EQ((Action{Action::OpenWidget{"w", "s", {}}}.targets()), Targets{});
    EXPECT_EQ((Action{Action::Dismiss{}}.targets()), Targets{});
}

TEST(Action, EqualActionsHashAlikeAndPayloadsTellThemApart)
{
    std::unordered_set<Action> actions;
    actions.insert(Action{Action::Set{{{"a", "1"}, {"b", "2"}}}});
    actions.insert(Action{Action::Set{{{"b", "2"}, {"a", "1"}}}});
    actions.insert(Action{Action::Copy{"x"}});
    actions.insert(Action{Action::Reply{"x"}});
    actions.insert(Action{Action::Run{"x", {}, "t", {}, {}}});
    actions.insert(Action{Action::Run{"x", "t", {}, {}, {}}});
    EXPECT_EQ(actions.size(), 5u);
}

} // namespace

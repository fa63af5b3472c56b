// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/CommandSpec.h"

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::failureOf;
using tessellon::testing::json;
using Part = CommandSpec::PhrasePart;

namespace {

struct ReadCase {
    const char* name;
    const char* command;
    std::optional<std::string> failure;
};

class CommandRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CommandRead, RefusesWithPathAndMessage)
{
    const std::string document = R"({"commands": {"play": )" + std::string(GetParam().command) + "}}";
    const auto failure = failureOf(document, [](const Reader& reader) {
        const Reader commands = reader.required("commands");
        CommandSpec::read(commands.required("play"));
    });
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(CommandSpec, CommandRead,
    ::testing::Values(ReadCase{"NoPhraseAnyInputs", R"({"inputs": {"song": {"type": "string"}}, "do": []})", std::nullopt},
        ReadCase{"OptionalSlotOnly",
            R"({"phrase": "Play {song}", "inputs": {"song": {"type": "string", "optional": true},
                "volume": {"type": "number", "optional": true}}, "do": []})",
            std::nullopt},
        ReadCase{"SameSlotTwice", R"({"phrase": "{a} and {a}", "inputs": {"a": {"type": "string"}}, "do": []})", std::nullopt},
        ReadCase{"UnclosedBraceIsText", R"({"phrase": "Play {song", "do": []})", std::nullopt},
        ReadCase{"UndeclaredSlot", R"({"phrase": "Play {song}", "do": []})",
            "commands.play.phrase: names {song}, which the command doesn't declare"},
        ReadCase{"UndeclaredBeforeLeftOut",
            R"({"phrase": "Play {song}", "inputs": {"device": {"type": "string"}}, "do": []})",
            "commands.play.phrase: names {song}, which the command doesn't declare"},
        ReadCase{"FirstLeftOutInNameOrder",
            R"({"phrase": "Play", "inputs": {"b": {"type": "string"}, "a": {"type": "number"}}, "do": []})",
            "commands.play.phrase: leaves out {a}, which the command needs"},
        ReadCase{"OptionalFalseIsRequired",
            R"({"phrase": "Play", "inputs": {"a": {"type": "string", "optional": false}}, "do": []})",
            "commands.play.phrase: leaves out {a}, which the command needs"},
        ReadCase{"NoDo", R"({"phrase": "Play"})", "commands.play.do: missing"},
        ReadCase{"InputWithoutType", R"({"inputs": {"song": {}}, "do": []})", "commands.play.inputs.song.type: missing"},
        ReadCase{"UnknownType", R"({"inputs": {"song": {"type": "text"}}, "do": []})",
            "commands.play.inputs.song.type: unknown type: text"},
        ReadCase{"InputsBeforeDo", R"({"inputs": 3})", "commands.play.inputs: expected an object, found a number"},
        ReadCase{"DoBeforePhrase", R"({"phrase": "{x}", "do": [{"ask": "q"}]})", "commands.play.do[0].stream_to: missing"},
        ReadCase{"PhraseOfWrongType", R"({"phrase": ["Play"], "do": []})",
            "commands.play.phrase: expected a string, found an array"}),
    [](const auto& testCase) { return testCase.param.name; });

struct PartsCase {
    const char* phrase;
    std::vector<Part> parts;
};

class PhraseParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PhraseParts, SplitsAtSlots)
{
    EXPECT_EQ(CommandSpec::parts(GetParam().phrase), GetParam().parts) << GetParam().phrase;
}

INSTANTIATE_TEST_SUITE_P(CommandSpec, PhraseParts,
    ::testing::Values(
        PartsCase{"Play {song} on {device}",
            {{Part::Kind::text, "Play "}, {Part::Kind::input, "song"}, {Part::Kind::text, " on "}, {Part::Kind::input, "device"}}},
        PartsCase{"{a}{b}", {{Part::Kind::input, "a"}, {Part::Kind::input, "b"}}},
        PartsCase{"no slots", {{Part::Kind::text, "no slots"}}},
        PartsCase{"", {}},
        PartsCase{"x {a} {b", {{Part::Kind::text, "x "}, {Part::Kind::input, "a"}, {Part::Kind::text, " {b"}}},
        PartsCase{"{ a {b}", {{Part::Kind::input, " a {b"}}},
        PartsCase{"{}é", {{Part::Kind::input, ""}, {Part::Kind::text, "é"}}}));

struct ConvertCase {
    const char* name;
    const char* inputs; // the command's "inputs" object
    const char* given;
    const char* expected; // the converted values as a JSON object, or the problem's sentence
};

class ConvertInputs : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertInputs, ConvertsOrNamesTheFirstProblem)
{
    const auto& c = GetParam();
    const auto document = json(R"({"inputs": )" + std::string(c.inputs) + R"(, "do": []})");
    const CommandSpec command = CommandSpec::read(Reader(document));
    const auto result = command.convert("play", json(c.given));
    if (const auto* problem = std::get_if<InputProblem>(&result)) {
        EXPECT_EQ(problem->description, c.expected);
    } else {
        const auto& values = std::get<CommandSpec::Values>(result);
        EXPECT_EQ(JSONValue(JSONValue::Object(values.begin(), values.end())).write(), c.expected);
    }
}

const char* const stringInput = R"({"v": {"type": "string"}})";
const char* const numberInput = R"({"v": {"type": "number"}})";
const char* const booleanInput = R"({"v": {"type": "boolean"}})";

INSTANTIATE_TEST_SUITE_P(CommandSpec, ConvertInputs,
    ::testing::Values(ConvertCase{"StringFromString", stringInput, R"({"v": "hi"})", R"({"v":"hi"})"},
        ConvertCase{"StringFromEmpty", stringInput, R"({"v": ""})", R"({"v":""})"},
        ConvertCase{"StringFromWholeNumber", stringInput, R"({"v": 3.0})", R"({"v":"3"})"},
        ConvertCase{"StringFromNegativeWhole", stringInput, R"({"v": -12})", R"({"v":"-12"})"},
        ConvertCase{"StringFromFraction", stringInput, R"({"v": 3.25})", R"({"v":"3.25"})"},
        ConvertCase{"StringFromTrue", stringInput, R"({"v": true})", "v should be a string, not true"},
        ConvertCase{"StringFromArray", stringInput, R"({"v": [1, "a"]})", R"(v should be a string, not [1,"a"])"},
        ConvertCase{"NumberFromNumber", numberInput, R"({"v": 7})", R"({"v":7})"},
        ConvertCase{"NumberFromText", numberInput, R"({"v": "2.5"})", R"({"v":2.5})"},
        ConvertCase{"NumberFromSignedExponent", numberInput, R"({"v": "+1.5e2"})", R"({"v":150})"},
        ConvertCase{"NumberFromWord", numberInput, R"({"v": "two"})", R"(v should be a number, not "two")"},
        ConvertCase{"NumberFromEmpty", numberInput, R"({"v": ""})", R"(v should be a number, not "")"},
        ConvertCase{"NumberWithBlanks", numberInput, R"({"v": " 2"})", R"(v should be a number, not " 2")"},
        ConvertCase{"NumberNaN", numberInput, R"({"v": "nan"})", R"(v should be a number, not "nan")"},
        ConvertCase{"NumberInfinity", numberInput, R"({"v": "inf"})", R"(v should be a number, not "inf")"},
        ConvertCase{"NumberHex", numberInput, R"({"v": "0x10"})", R"(v should be a number, not "0x10")"},
        ConvertCase{"NumberOverflow", numberInput, R"({"v": "1e999"})", R"(v should be a number, not "1e999")"},
        ConvertCase{"NumberFromTrue", numberInput, R"({"v": true})", "v should be a number, not true"},
        ConvertCase{"BooleanFromText", booleanInput, R"({"v": "false"})", R"({"v":false})"},
        ConvertCase{"BooleanCaseCounts", booleanInput, R"({"v": "True"})", R"(v should be a boolean, not "True")"},
        ConvertCase{"BooleanFromNumber", booleanInput, R"({"v": 1})", "v should be a boolean, not 1"},
        ConvertCase{"RequiredMissing", R"({"count": {"type": "number", "description": "how many"}})", R"({})",
            "play needs count (number): how many"},
        ConvertCase{"RequiredNull", stringInput, R"({"v": null})", "play needs v (string)"},
        ConvertCase{"GivenNotAnObject", stringInput, R"("v")", "play needs v (string)"},
        ConvertCase{"OptionalNullLeftOut", R"({"v": {"type": "string", "optional": true}})", R"({"v": null, "w": 1})",
            R"({})"},
        ConvertCase{"FirstByName", R"({"b": {"type": "number"}, "a": {"type": "number"}})", R"({"a": "x", "b": "y"})",
            R"(a should be a number, not "x")"},
        ConvertCase{"UndeclaredDropped", R"({"a": {"type": "boolean"}, "b": {"type": "number", "optional": true}})",
            R"({"a": true, "b": "4", "z": 1})", R"({"a":true,"b":4})"}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace

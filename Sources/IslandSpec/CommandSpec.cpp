// SPDX-License-Identifier: MIT
#include "IslandSpec/CommandSpec.h"

#include "IslandSpec/DecimalNumber.h"
#include "TessellonCore/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessellon::spec {

using core::JSONValue;

namespace {

std::optional<JSONValue> converted(CommandSpec::Input::Kind type, const JSONValue& given)
{
    switch (type) {
    case CommandSpec::Input::Kind::string:
        if (given.isString())
            return given;
        if (auto number = given.number())
            return JSONValue(core::numberText(*number));
        return std::nullopt;
    case CommandSpec::Input::Kind::number:
        if (given.isNumber())
            return given;
        if (const std::string* text = given.string()) {
            if (auto number = decimalNumber(*text))
                return JSONValue(*number);
        }
        return std::nullopt;
    case CommandSpec::Input::Kind::boolean:
        if (given.isBool())
            return given;
        if (const std::string* text = given.string()) {
            if (*text == "true")
                return JSONValue(true);
            if (*text == "false")
                return JSONValue(false);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

CommandSpec::Input CommandSpec::Input::read(const Reader& reader)
{
    Input input;
    const Reader type = reader.required("type");
    const std::string& typeWord = type.string();
    auto kind = fromWord<Kind>(typeWord);
    if (!kind)
        type.refuse("unknown type: " + typeWord);
    input.type = *kind;
    input.description = reader.optionalString("description");
    input.optional = reader.optionalBool("optional");
    return input;
}

CommandSpec CommandSpec::read(const Reader& reader)
{
    CommandSpec command;
    command.description = reader.optionalString("description");
    if (auto inputs = reader.member("inputs")) {
        for (const auto& [name, value] : inputs->object())
            command.inputs.emplace_hint(command.inputs.end(), name, Input::read(inputs->child(name, value)));
    }
    command.actions = reader.required("do").list(Action::read);

    auto phraseMember = reader.member("phrase");
    if (!phraseMember)
        return command;
    auto phrase = parts(phraseMember->string());
    for (const PhrasePart& part : phrase) {
        if (part.kind == PhrasePart::Kind::input && !command.inputs.count(part.text))
            phraseMember->refuse("names {" + part.text + "}, which the command doesn't declare");
    }
    // Inputs are kept in ascending order of name, so the first one left out is the one to report.
    for (const auto& entry : command.inputs) {
        if (!entry.second.isRequired())
            continue;
        // A plain reference, not the structured binding: clang 14 cannot capture one in a lambda.
        const std::string& name = entry.first;
        const bool named = std::any_of(phrase.begin(), phrase.end(),
            [&](const PhrasePart& part) { return part.kind == PhrasePart::Kind::input && part.text == name; });
        if (!named)
            phraseMember->refuse("leaves out {" + name + "}, which the command needs");
    }
    command.phrase = std::move(phrase);
    return command;
}

std::vector<CommandSpec::PhrasePart> CommandSpec::parts(std::string_view phrase)
{
    // Braces are ASCII, so a byte search never splits a character.
    std::vector<PhrasePart> result;
    std::string_view rest = phrase;
    while (!rest.empty()) {
        const auto open = rest.find('{');
        if (open == std::string_view::npos)
            break;
        const auto close = rest.find('}', open);
        if (close == std::string_view::npos)
            break;
        if (open > 0)
            result.push_back({PhrasePart::Kind::text, std::string(rest.substr(0, open))});
        result.push_back({PhrasePart::Kind::input, std::string(rest.substr(open + 1, close - open - 1))});
        rest.remove_prefix(close + 1);
    }
    if (!rest.empty())
        result.push_back({PhrasePart::Kind::text, std::string(rest)});
    return result;
}

std::variant<CommandSpec::Values, InputProblem> CommandSpec::convert(std::string_view command,
    const JSONValue& given) const
{
    Values values;
    for (const auto& [name, input] : inputs) {
        const JSONValue* member = given[name];
        if (!member || member->isNull()) {
            if (!input.isRequired())
                continue;
            std::string sentence = std::string(command) + " needs " + name + " (" + std::string(word(input.type)) + ")";
            if (input.description)
                sentence += ": " + *input.description;
            return InputProblem{std::move(sentence)};
        }
        auto value = converted(input.type, *member);
        if (!value) {
            return InputProblem{name + " should be a " + std::string(word(input.type)) + ", not "
                + member->write().value_or("null")};
        }
        values.emplace_hint(values.end(), name, std::move(*value));
    }
    return values;
}

} // namespace tessellon::spec

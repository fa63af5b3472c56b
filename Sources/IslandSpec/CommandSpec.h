// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/Words.h"
#include "TessellonCore/JSONValue.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::spec {

// Why given input values were refused: one sentence for the user or the coding agent.
struct InputProblem {
    std::string description;

    friend bool operator==(const InputProblem&, const InputProblem&) = default;
};

// One named command of a widget, run from the island's search or by the coding agent.
struct CommandSpec {
    // A piece of a phrase: literal words (blanks kept) or the name of an input between braces.
    struct PhrasePart {
        enum class Kind { text, input };
        Kind kind = Kind::text;
        std::string text;

        friend bool operator==(const PhrasePart&, const PhrasePart&) = default;
    };

    struct Input {
        enum class Kind { string, number, boolean }; // written as these words
        Kind type = Kind::string;                    // "type", required
        std::optional<std::string> description;      // "description"
        std::optional<bool> optional;                // "optional": required unless true

        bool isRequired() const { return optional != true; }
        static Input read(const Reader& reader);
        friend bool operator==(const Input&, const Input&) = default;
    };

    std::optional<std::string> description;       // "description"
    std::optional<std::vector<PhrasePart>> phrase; // "phrase", split into parts; absent without one
    std::map<std::string, Input> inputs;           // "inputs", by name
    std::vector<Action> actions;                   // "do", required

    // Reads "description", "inputs", "do" and "phrase" in that order, then refuses a phrase that
    // names an undeclared input or leaves out a required one.
    static CommandSpec read(const Reader& reader);

    // Splits a phrase at its {name} slots; an unclosed "{" stays text.
    static std::vector<PhrasePart> parts(std::string_view phrase);

    using Values = std::map<std::string, core::JSONValue>;
    // Checks given values (normally an object of input names) against the inputs of this command,
    // named `command` in the sentences, and converts them to their declared types. Inputs are
    // taken in ascending order of name; the first refusal is the result. Undeclared members are
    // dropped; a null member counts as not given.
    std::variant<Values, InputProblem> convert(std::string_view command, const core::JSONValue& given) const;

    friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

template <>
struct Words<CommandSpec::Input::Kind> {
    static constexpr std::array<std::string_view, 3> list{"string", "number", "boolean"};
};

} // namespace tessellon::spec

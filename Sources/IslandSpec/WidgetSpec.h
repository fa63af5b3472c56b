// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/CommandSpec.h"
#include "IslandSpec/Component.h"
#include "IslandSpec/Conditions.h"
#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/StateSpec.h"
#include "IslandSpec/Watch.h"
#include "TessellonCore/JSONValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::spec {

// One widget as read from its widget.json. Reading is pure: bytes in, a record or a SpecError
// out; nothing is written back. Records are plain values that any thread may read and copy.
struct WidgetSpec {
    // Conditions that open a state when they become true.
    struct Trigger {
        Conditions when;  // "when"
        std::string open; // "open": a state name
    };
    // What a preview of the widget shows.
    struct Preview {
        std::optional<std::vector<std::string>> states; // "states"
        std::optional<core::JSONValue> data;            // "data": sample data, any JSON
    };

    // The top-level keys, in the order they are read (so the first wrong one is reported).
    enum class CodingKeys {
        id, name, description, icon, showWhen, onlyWhenOpened, ambient, remembers, priority, shortcut, watch, commands,
        triggers, initial, opensAt, anytime, states, preview
    };

    std::string id;                               // "id", required
    std::optional<std::string> name;              // "name": shown to the user
    std::optional<std::string> description;       // "description": one line about the widget
    std::optional<std::string> icon;              // "icon", as written
    std::optional<Conditions> showWhen;           // "show_when", as written
    std::optional<Conditions> conditions;         // what makes it show by itself: showWhen unless onlyWhenOpened
    bool onlyWhenOpened = false;                  // "only_when_opened"
    bool ambient = false;                         // "ambient"; always false when onlyWhenOpened
    std::int64_t priority = 0;                    // "priority"
    std::optional<KeyCombo> shortcut;             // "shortcut"
    bool remembers = false;                       // "remembers": keeps its data between openings
    std::vector<Watch> watch;                     // "watch"
    std::map<std::string, CommandSpec> commands;  // "commands", by name
    std::vector<Trigger> triggers;                // "triggers"
    std::string initial;                          // "initial", required: the state it starts in
    std::string opensAt;                          // "opens_at"; `initial` when absent
    bool anytime = false;                         // "anytime"; derived when absent
    std::map<std::string, StateSpec> states;      // "states", required, by name
    std::optional<Preview> preview;               // "preview"

    // The one entry by which a widget.json is loaded: reads the document and checks that every
    // state it names exists, that entering a state cannot loop through "on_enter" for ever, and
    // that commands use only inputs they declare. Throws the first problem as a SpecError.
    static WidgetSpec fromJSON(std::string_view bytes);

    // Reads the top level of a parsed document, without the reference checks.
    static WidgetSpec read(const Reader& reader);

    // Every action of the widget with its widget.json path: states in ascending order of name
    // (card blocks, compact buttons, entry actions, key bindings), then commands by name.
    std::vector<ActionAt> allActions() const;

    // Whether the widget starts in a state marked as a task.
    bool startsAsTask() const;

    // Checks given input values for one of the widget's commands and converts them to their
    // declared types (see CommandSpec::convert); an unknown command is a problem naming the
    // commands there are.
    std::variant<CommandSpec::Values, InputProblem> inputs(std::string_view command, const core::JSONValue& given) const;

private:
    void checkStateReferences() const;
};

template <>
struct Words<WidgetSpec::CodingKeys> {
    static constexpr std::array<std::string_view, 18> list{"id", "name", "description", "icon", "show_when",
        "only_when_opened", "ambient", "remembers", "priority", "shortcut", "watch", "commands", "triggers", "initial",
        "opens_at", "anytime", "states", "preview"};
};

// Checks the open_widget actions of all loaded widgets against each other: each must name a
// loaded widget and, when it names a state, a state of that widget. Gives one problem per
// broken hand-off, at "<widget id>: <action path>"; never throws.
std::vector<SpecError> checkHandOffs(const std::vector<WidgetSpec>& widgets);

} // namespace tessellon::spec

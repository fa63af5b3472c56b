// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/CodingPath.h"
#include "IslandSpec/Conditions.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/Rendered.h"
#include "IslandSpec/Words.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::spec {

// An action with the path at which it stands in widget.json, as states.main.keys[0].do[1].
struct ActionAt {
    std::string path;
    Action action;

    friend bool operator==(const ActionAt&, const ActionAt&) = default;
};

// One building block of a compact slot, an expanded card, a row or stack, or a panel. It holds
// what is written: most texts are templates filled when the state is rendered, and `from` and
// `path` fields name paths into the widget's data. Where a kind may stand is decided by the
// compact rule (CompactSpec) and the body check (checkBody).
struct Component {
    struct Symbol {
        std::string name;                // a symbol name (template)
        std::optional<std::string> tint; // a colour name (template)
    };
    struct Keycap {
        std::string text;
    };
    struct Text {
        std::string text;
        Rendered::TextStyle style = Rendered::TextStyle::body;
        std::optional<std::string> tint;
        std::optional<std::int64_t> lines; // the most lines shown
        Rendered::Truncation truncate = Rendered::Truncation::tail;
    };
    struct Tessellons {
        std::optional<std::string> tint;
    };
    struct Ring {
        std::string value;     // template of a number
        std::string max = "1"; // template of a number
        std::optional<std::string> tint;
        std::optional<std::string> label;
        Rendered::ChartSize size = Rendered::ChartSize::medium;
    };
    struct Sparkline {
        std::string from; // path of a list of numbers
        std::optional<std::string> tint;
    };
    struct Progress {
        std::string value;
        std::string max = "1";
        std::optional<std::string> tint;
        std::optional<std::string> label;
    };
    struct Bars {
        std::string from;                 // path of a list
        std::optional<std::string> value; // filled once per element
        std::optional<std::string> label; // filled once per element
        std::optional<std::string> tint;
    };
    struct Note {
        std::string text;
    };
    struct Code {
        std::string text;
    };
    struct Markdown {
        std::string text;
        std::optional<std::int64_t> lines;
    };
    struct Image {
        std::string reference; // an image reference (template)
        Rendered::ImageSize size = Rendered::ImageSize::medium;
        std::optional<std::string> tint;
    };
    struct Swatches {
        std::string fromImage; // "from_image": an image reference (template)
        std::vector<Action> onClick;
    };
    struct Row {
        std::vector<Component> children;
        Rendered::Layout layout;
    };
    struct Stack {
        std::vector<Component> children;
        Rendered::Layout layout;
    };
    struct SliderSpec {
        std::string value;                      // template of the current value
        std::string max;                        // template of the largest value
        std::optional<std::string> format;      // the display format of the value
        std::optional<Conditions> tickingWhen;  // "ticking_when"
        std::vector<Action> onChange;           // "on_change"
        std::optional<std::string> tintFromImage; // "tint_from_image"
    };
    struct Button {
        std::optional<std::string> symbol;
        std::optional<std::string> label;
        std::vector<Action> actions; // "do"
        Rendered::ButtonStyle style = Rendered::ButtonStyle::filled;
        Rendered::ButtonSize size = Rendered::ButtonSize::regular;
        std::optional<std::string> image;
        std::optional<std::string> tint;
    };
    struct Equalizer {
        std::optional<Conditions> activeWhen;     // "active_when"
        std::optional<std::string> tintFromImage; // "tint_from_image"
    };
    struct ListSpec {
        std::string from;                    // path of the list in the data
        std::int64_t limit = 5;              // the most rows shown
        std::string title;                   // template, filled per element
        std::optional<std::string> subtitle; // template
        std::optional<std::string> image;    // template
        std::optional<std::string> symbol;   // template
        std::vector<Action> actions;         // "do": run for the clicked row
    };
    // Several items side by side; made only from a list written in a compact slot.
    struct Group {
        std::vector<Component> items;
    };
    struct Input {
        std::string placeholder;      // template
        std::vector<Action> actions;  // "do"
        bool searchesWidgets = false; // "search_widgets"
    };
    struct BlocksFrom {
        std::string path; // a panel in the widget's data
    };
    struct Spinner {};
    struct Spacer {};

    // The cases, in the order of Payload's alternatives.
    enum class Kind {
        symbol, keycap, text, tessellons, ring, sparkline, progress, bars, note, code, markdown, image, swatches, row,
        stack, slider, button, equalizer, list, group, input, blocksFrom, spinner, spacer
    };
    using Payload = std::variant<Symbol, Keycap, Text, Tessellons, Ring, Sparkline, Progress, Bars, Note, Code, Markdown,
        Image, Swatches, Row, Stack, SliderSpec, Button, Equalizer, ListSpec, Group, Input, BlocksFrom, Spinner, Spacer>;

    Payload payload;
    // "visible_when": the component is there only while these hold in the data it is rendered
    // with, tested at every rendering.
    std::optional<Conditions> visibleWhen{};

    Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }
    // The word that introduces the kind in widget.json ("blocks_from" for blocksFrom), used in
    // messages.
    std::string_view kindWord() const;

    // Reads one component: the word "spinner" or "spacer", or an object whose first kind key (in
    // a fixed order) decides the kind, with "visible_when" beside it; other kind keys are
    // ignored. Refuses anything else with "unknown component: …".
    static Component read(const Reader& reader);

    // Every action of the components with its path, base being the path of the list: buttons,
    // lists, inputs, sliders and swatches give theirs; rows and stacks those of their children.
    static std::vector<ActionAt> actions(const std::vector<Component>& components, std::string_view base);

    // Refuses the first component that cannot stand in an expanded card (a symbol, keycap, group
    // or spinner, looking inside rows and stacks) with "… can't go in the expanded body", raised
    // as a ReadFailure at `path` followed by its position.
    static void checkBody(const std::vector<Component>& components, const CodingPath& path);

    // Whether the component is there in this data: it has no "visible_when", or that holds.
    bool visibleIn(const core::JSONValue& data) const { return !visibleWhen || visibleWhen->hold(data); }
};

template <>
struct Words<Component::Kind> {
    static constexpr std::array<std::string_view, 24> list{"symbol", "keycap", "text", "tessellons", "ring",
        "sparkline", "progress", "bars", "note", "code", "markdown", "image", "swatches", "row", "stack", "slider",
        "button", "equalizer", "list", "group", "input", "blocks_from", "spinner", "spacer"};
};

inline std::string_view Component::kindWord() const
{
    return word(kind());
}

} // namespace tessellon::spec

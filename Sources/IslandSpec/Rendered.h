// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/Glyph.h"
#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/UnicodeText.h"
#include "IslandSpec/Words.h"
#include "TessellonCore/JSONValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::spec {

// What the island draws for one state of one widget against the widget's data at one moment:
// every shown text is filled already; actions and a key's `when` are carried as widget.json
// writes them and filled when they run. A plain value, compared whole: a new rendering reaches
// the island only when it differs from the one shown, so nothing that a click would do, and no
// data element behind a list row, is left out of the comparison. Texts compare by canonical
// equivalence, doubles numerically (0 equals -0).
struct Rendered {
    enum class Size { compact, regular, wide };        // the expanded card's width class
    enum class TextStyle { title, body, caption, mono };
    enum class Truncation { tail, middle, head };      // where a long line is cut
    enum class ImageSize { small, medium, large, banner };
    enum class ButtonStyle { filled, plain };
    enum class ButtonSize { regular, large };
    enum class ChartSize { small, medium, large };

    // How a row or stack arranges its children.
    struct Layout {
        enum class Align { top, center, bottom, leading, trailing };
        enum class Spacing { tight, normal, loose };

        Align align = Align::top;
        Spacing spacing = Spacing::normal;

        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // One key binding of the state.
    struct Key {
        KeyCombo combo;
        std::optional<UnicodeText> label{}; // filled
        std::optional<UnicodeText> when{};  // as written, for the widget runtime
        std::vector<Action> actions;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // One row of a list block, made from one element of an array in the data.
    struct ListRow {
        UnicodeText title;
        std::optional<UnicodeText> subtitle{};
        std::optional<UnicodeText> image{}; // an image reference
        std::optional<UnicodeText> symbol{};
        core::JSONValue item; // the element the row was made from, unchanged
        std::vector<Action> actions;
        // The item compares as a rendering compares numbers: a NaN anywhere in it equals a NaN in
        // the same place, so a row is always equal to itself.
        friend bool operator==(const ListRow& a, const ListRow& b);
    };

    struct Slider {
        double value = 0; // the position; not clamped
        double max = 0;   // the end of the range
        bool ticking = false;
        std::optional<UnicodeText> format{}; // as written
        std::vector<Action> onChange;
        std::optional<UnicodeText> tintFromImage{}; // an image reference
        friend bool operator==(const Slider&, const Slider&) = default;
    };

    struct Bar {
        UnicodeText label;
        double value = 0;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    // One block of the expanded card.
    struct Block {
        struct Text {
            UnicodeText text;
            TextStyle style = TextStyle::body;
            std::optional<UnicodeText> tint{};
            std::optional<std::int64_t> lines{}; // the most lines shown; at least 1
            Truncation truncate = Truncation::tail;
            friend bool operator==(const Text&, const Text&) = default;
        };
        struct Note {
            UnicodeText text;
            friend bool operator==(const Note&, const Note&) = default;
        };
        struct Code {
            UnicodeText text;
            friend bool operator==(const Code&, const Code&) = default;
        };
        struct Markdown {
            UnicodeText text;
            std::optional<std::int64_t> lines{}; // at least 1
            friend bool operator==(const Markdown&, const Markdown&) = default;
        };
        struct Tessellons { // the product logo
            std::optional<UnicodeText> tint{};
            friend bool operator==(const Tessellons&, const Tessellons&) = default;
        };
        struct Ring {
            double fraction = 0; // 0 to 1
            std::optional<UnicodeText> tint{};
            std::optional<UnicodeText> label{};
            ChartSize size = ChartSize::medium;
            friend bool operator==(const Ring&, const Ring&) = default;
        };
        struct Progress {
            double fraction = 0; // 0 to 1
            std::optional<UnicodeText> tint{};
            std::optional<UnicodeText> label{};
            friend bool operator==(const Progress&, const Progress&) = default;
        };
        struct Sparkline {
            std::vector<double> values;
            std::optional<UnicodeText> tint{};
            friend bool operator==(const Sparkline&, const Sparkline&) = default;
        };
        struct Bars {
            std::vector<Bar> bars;
            std::optional<UnicodeText> tint{};
            friend bool operator==(const Bars&, const Bars&) = default;
        };
        struct Image {
            UnicodeText reference;
            ImageSize size = ImageSize::medium;
            friend bool operator==(const Image&, const Image&) = default;
        };
        struct Swatches {
            UnicodeText fromImage; // an image reference
            std::vector<Action> onClick;
            friend bool operator==(const Swatches&, const Swatches&) = default;
        };
        struct Button {
            std::optional<UnicodeText> symbol{};
            std::optional<UnicodeText> label{};
            std::vector<Action> actions;
            ButtonStyle style = ButtonStyle::filled;
            ButtonSize size = ButtonSize::regular;
            std::optional<UnicodeText> image{}; // an image reference
            std::optional<UnicodeText> tint{};
            friend bool operator==(const Button&, const Button&) = default;
        };
        struct Equalizer {
            bool active = false;
            std::optional<UnicodeText> tintFromImage{}; // an image reference
            friend bool operator==(const Equalizer&, const Equalizer&) = default;
        };
        struct List {
            std::vector<ListRow> rows;
            friend bool operator==(const List&, const List&) = default;
        };
        struct Input {
            UnicodeText placeholder;
            std::vector<Action> actions;
            bool searchesWidgets = false;
            friend bool operator==(const Input&, const Input&) = default;
        };
        struct Row { // children side by side
            std::vector<Block> children;
            Layout layout;
            friend bool operator==(const Row&, const Row&) = default;
        };
        struct Stack { // children from top to bottom
            std::vector<Block> children;
            Layout layout;
            friend bool operator==(const Stack&, const Stack&) = default;
        };
        struct Spacer {
            friend bool operator==(const Spacer&, const Spacer&) = default;
        };

        // The cases, in the order of Payload's alternatives.
        enum class Kind {
            text, note, code, markdown, tessellons, ring, progress, sparkline, bars, image, swatches, slider, button,
            equalizer, list, input, row, stack, spacer
        };
        using Payload = std::variant<Text, Note, Code, Markdown, Tessellons, Ring, Progress, Sparkline, Bars, Image,
            Swatches, Slider, Button, Equalizer, List, Input, Row, Stack, Spacer>;

        Payload payload;

        Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }

        // The word under which the card keeps a block's view at its position: the kind, and for
        // an image or swatches block also its image ("image:cover.png"), so that a new picture
        // gets a new view while a changed value updates the view in place.
        std::string kindWord() const;

        friend bool operator==(const Block&, const Block&) = default;
    };

    // The card that opens below the notch.
    struct Expanded {
        Size size = Size::regular;
        std::optional<UnicodeText> symbol{}; // header symbol
        std::optional<UnicodeText> image{};  // header image reference
        std::optional<UnicodeText> tint{};   // header tint
        std::optional<UnicodeText> title{};  // header title
        std::vector<Block> blocks;         // top to bottom
        friend bool operator==(const Expanded&, const Expanded&) = default;
    };

    std::optional<Glyph> leading{};     // left of the notch
    std::optional<Glyph> trailing{};    // right of the notch
    std::optional<Expanded> expanded{}; // the card
    std::vector<Key> keys;            // in the order the state lists them

    friend bool operator==(const Rendered&, const Rendered&) = default;
};

template <>
struct Words<Rendered::Size> {
    static constexpr std::array<std::string_view, 3> list{"compact", "regular", "wide"};
};
template <>
struct Words<Rendered::TextStyle> {
    static constexpr std::array<std::string_view, 4> list{"title", "body", "caption", "mono"};
};
template <>
struct Words<Rendered::Truncation> {
    static constexpr std::array<std::string_view, 3> list{"tail", "middle", "head"};
};
template <>
struct Words<Rendered::ImageSize> {
    static constexpr std::array<std::string_view, 4> list{"small", "medium", "large", "banner"};
};
template <>
struct Words<Rendered::ButtonStyle> {
    static constexpr std::array<std::string_view, 2> list{"filled", "plain"};
};
template <>
struct Words<Rendered::ButtonSize> {
    static constexpr std::array<std::string_view, 2> list{"regular", "large"};
};
template <>
struct Words<Rendered::ChartSize> {
    static constexpr std::array<std::string_view, 3> list{"small", "medium", "large"};
};
template <>
struct Words<Rendered::Layout::Align> {
    static constexpr std::array<std::string_view, 5> list{"top", "center", "bottom", "leading", "trailing"};
};
template <>
struct Words<Rendered::Layout::Spacing> {
    static constexpr std::array<std::string_view, 3> list{"tight", "normal", "loose"};
};
template <>
struct Words<Rendered::Block::Kind> {
    static constexpr std::array<std::string_view, 19> list{"text", "note", "code", "markdown", "tessellons", "ring",
        "progress", "sparkline", "bars", "image", "swatches", "slider", "button", "equalizer", "list", "input", "row",
        "stack", "spacer"};
};

} // namespace tessellon::spec

// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/UnicodeText.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::spec {

// One item of a compact slot, beside the notch, as the island draws it: every text already
// filled from the widget's data. Compared whole (texts by canonical equivalence, doubles
// numerically, so 0 equals -0); actions take part, so glyphs that would do something else when
// clicked are unequal.
struct Glyph {
    struct Symbol {
        UnicodeText name; // a symbol of the system's symbol set
        std::optional<UnicodeText> tint{};
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };
    struct Keycap {
        UnicodeText text;
        friend bool operator==(const Keycap&, const Keycap&) = default;
    };
    struct Text {
        UnicodeText text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Spinner {
        friend bool operator==(const Spinner&, const Spinner&) = default;
    };
    struct Tessellons { // the product logo
        std::optional<UnicodeText> tint{};
        friend bool operator==(const Tessellons&, const Tessellons&) = default;
    };
    struct Ring {
        double fraction = 0; // 0 to 1
        std::optional<UnicodeText> tint{};
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    struct Sparkline {
        std::vector<double> values;
        std::optional<UnicodeText> tint{};
        friend bool operator==(const Sparkline&, const Sparkline&) = default;
    };
    // Glyphs side by side; a member may be a group again, and nothing is flattened.
    struct Group {
        std::vector<Glyph> members;
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct Image {
        UnicodeText reference; // resolved against the widget's folder by the island
        std::optional<UnicodeText> tint{};
        friend bool operator==(const Image&, const Image&) = default;
    };
    // A symbol whose click hands its actions to the island's click callback.
    struct Button {
        UnicodeText symbol;
        std::vector<Action> actions;
        friend bool operator==(const Button&, const Button&) = default;
    };
    struct Equalizer {
        bool active = false; // the bars move
        std::optional<UnicodeText> tintFromImage{};
        friend bool operator==(const Equalizer&, const Equalizer&) = default;
    };

    // The cases, in the order of Payload's alternatives.
    enum class Kind { symbol, keycap, text, spinner, tessellons, ring, sparkline, group, image, button, equalizer };
    using Payload = std::variant<Symbol, Keycap, Text, Spinner, Tessellons, Ring, Sparkline, Group, Image, Button,
        Equalizer>;

    Payload payload;

    Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }

    // The name under which the island keeps a glyph's view: its kind and, where it has one, its
    // name ("symbol.bolt", "group[text,ring]"), never a value that changes while it shows. A
    // glyph that keeps its identity is updated in place; a new identity replaces the view.
    std::string identity() const;

    friend bool operator==(const Glyph&, const Glyph&) = default;
};

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::Glyph> {
    std::size_t operator()(const tessellon::spec::Glyph& glyph) const;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessellon::spec {

// A keyboard shortcut: one physical key and the modifier keys held with it. Key codes are the
// system's own virtual key codes (position-based, independent of the layout); the platform layer
// maps X keysyms to them. `command` is the Super key on Linux.
struct KeyCombo {
    // Declared in the order both written forms list them.
    enum class Modifier { control, option, shift, command };

    std::uint16_t keyCode = 0;
    std::set<Modifier> modifiers;

    // The 46 named keys (letters, digits, "," and return, tab, space, delete, esc and the four
    // arrows) with their codes; every code occurs once.
    static const std::vector<std::pair<std::string_view, std::uint16_t>>& codes();

    // Reads texts such as cmd+shift+k: case-insensitive, split at "+" with empty pieces dropped;
    // the last piece a key name, the others "cmd", "shift", "opt" or "alt", "ctrl". Absent for
    // anything else; callers word their own refusal.
    static std::optional<KeyCombo> parse(std::string_view text);

    // As shortcut text, modifiers in the order ctrl, opt, shift, cmd (cmd+shift+k); an unnamed
    // key is written "?".
    std::string text() const;
    // As shown to people, the Linux way: key names joined by "+" with modifiers in the order
    // Ctrl, Alt, Shift, Super, and the key's name capitalised (Ctrl+Alt+Shift+Super+K, Ctrl+Space).
    std::string symbol() const;
    // The same names one by one, as key caps show them (Ctrl, Shift, K).
    std::vector<std::string> caps() const;
    // Whether the key code has a name, so that the combo can be written and read back.
    bool isNamed() const;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::KeyCombo> {
    std::size_t operator()(const tessellon::spec::KeyCombo& combo) const noexcept;
};

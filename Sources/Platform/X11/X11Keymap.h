// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;

// The server's keyboard mapping as we need it: keycodes to internal codes and keysyms, which
// modifier bit Alt, Super and Num Lock sit on, and keycodes that carry no symbol at all.
class X11Keymap {
public:
    using Modifier = spec::KeyCombo::Modifier;

    // Reads the mapping (two round trips). Call again after a MappingNotify.
    void load(X11Connection& x);
    // From a table, for tests and benchmarks: symbols per keycode (two levels) and modifier keycodes.
    void assign(std::uint8_t minKeycode, const std::vector<std::array<std::uint32_t, 2>>& symbols,
        const std::array<std::vector<std::uint8_t>, 8>& modifierKeycodes);

    // The symbols of one layout group in place of the core mapping's first group (two levels per
    // keycode from `minKeycode`), with the modifier keys as they were loaded.
    void useSymbols(std::uint8_t minKeycode, const std::vector<std::array<std::uint32_t, 2>>& symbols);
    // Beside the group in use, the layout's first group and its first Latin group (one with a key
    // for every letter), keycodes from the same minimum; empty: none. Set after useSymbols.
    void useOtherGroups(std::vector<std::array<std::uint32_t, 2>> first, std::vector<std::array<std::uint32_t, 2>> latin);

    // The internal code of the key at this keycode; none for keys outside the table.
    std::optional<std::uint16_t> internalCode(std::uint8_t keycode) const { return m_internal[keycode]; }
    // The keysym of the key without modifiers (the shifted one when it has no plain one); 0 for none.
    std::uint32_t symbol(std::uint8_t keycode) const;
    // The first group's keysym of the key, as symbol() gives it for the group in use; 0 for none.
    std::uint32_t firstGroupSymbol(std::uint8_t keycode) const;
    // The key a shortcut of the keysym with these modifiers is on: the group in use's, as
    // keycodeOf. When that group has no key for it and Control, Alt or Super is held, the key
    // that types it unshifted in the first Latin group, unless that key types something in the
    // group in use that a shortcut could name (it is that one's then).
    std::optional<std::pair<std::uint8_t, int>> shortcutKeycodeOf(std::uint32_t keysym, const std::set<Modifier>& modifiers) const;
    // The other way round: the internal code a press of the key with these modifiers stands for.
    std::optional<std::uint16_t> shortcutCode(std::uint8_t keycode, const std::set<Modifier>& modifiers) const;
    // Which of our modifiers this keycode is (Shift_L …); none for other keys.
    std::optional<Modifier> modifierKey(std::uint8_t keycode) const { return m_modifierKey[keycode]; }
    // The core state bits for these modifiers.
    std::uint16_t maskOf(const std::set<Modifier>& modifiers) const;
    std::uint16_t numLockMask() const { return m_numLockMask; }
    // Our modifiers in a core state (Lock and Num Lock ignored).
    std::set<Modifier> modifiersOf(std::uint16_t state) const;
    // The first keycode producing the keysym, and at which level (0 plain, 1 shifted).
    std::optional<std::pair<std::uint8_t, int>> keycodeOf(std::uint32_t keysym) const;
    // A keycode that holds the modifier (Shift_L for shift …).
    std::optional<std::uint8_t> keycodeOfModifier(Modifier modifier) const;
    // Keycodes without any symbol, free to be given one for a while.
    std::vector<std::uint8_t> spareKeycodes() const;
    std::uint8_t minKeycode() const { return m_min; }
    std::uint8_t maxKeycode() const { return m_max; }

private:
    void index();

    std::uint8_t m_min = 8;
    std::uint8_t m_max = 8;
    std::vector<std::array<std::uint32_t, 2>> m_symbols; // from m_min
    std::vector<bool> m_occupied;                        // any level has a symbol
    std::vector<std::array<std::uint32_t, 2>> m_first;   // from m_min; empty: as m_symbols
    std::vector<std::array<std::uint32_t, 2>> m_latin;   // from m_min; empty: no Latin group
    std::array<std::vector<std::uint8_t>, 8> m_modifierKeycodes;
    std::array<std::optional<std::uint16_t>, 256> m_internal{};
    std::array<std::optional<Modifier>, 256> m_modifierKey{};
    std::uint16_t m_altMask = 0x08;
    std::uint16_t m_superMask = 0x40;
    std::uint16_t m_numLockMask = 0x10;
};

} // namespace tessellon::platform::x11

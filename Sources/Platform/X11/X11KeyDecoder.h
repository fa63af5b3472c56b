// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyTap.h"
#include "Platform/X11/X11Keymap.h"

#include <array>
#include <cstdint>
#include <unordered_set>

namespace tessellon::platform::x11 {

// Turns raw and grabbed key events into KeyPress values: tracks which keys and modifiers are
// held (raw events carry no modifier state), which device sent each key, and auto-repeat.
// Event thread only.
class X11KeyDecoder {
public:
    X11Keymap keymap;
    std::unordered_set<std::uint16_t> xtestDevices;

    // A raw key press from the device `source` (the server sends none for auto-repeats).
    KeyPress rawPress(std::uint8_t keycode, std::uint16_t source, qint64 now);
    // The server's auto-repeat of a held key, seen as a device event: a keystroke of the key as
    // it went down, which changes nothing held.
    KeyPress repeatPress(std::uint8_t keycode, qint64 now) const;
    void rawRelease(std::uint8_t keycode);
    // A press delivered through one of our grabs, with the core modifier state. Sets isRepeat
    // when no raw press of the key came since the last grabbed one: the server repeats a held key.
    KeyPress grabbedPress(std::uint8_t keycode, std::uint16_t state, qint64 now, bool* isRepeat);

private:
    KeyPress describe(std::uint8_t keycode, qint64 now) const;

    std::array<std::uint32_t, 256> m_presses{};
    std::array<std::uint32_t, 256> m_decided{};
    std::array<bool, 256> m_synthetic{};
    // Per key, the modifier it holds while down (-1: none), and per modifier how many keys hold
    // it: with both Control keys down, releasing one leaves Control held.
    std::array<std::int8_t, 256> m_holds = [] {
        std::array<std::int8_t, 256> none;
        none.fill(-1);
        return none;
    }();
    std::array<std::uint8_t, 4> m_held{};
};

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyTap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::testing {

// The test session's keyboard as another program sees it, on a connection of its own: the key
// that types a symbol, whether some program holds a key, the layout group, and keys pressed by
// their codes through the XTest device, as a keyboard would send them.
class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // The key that types `keysym` unshifted in layout group `group` (0 or 1); 0 for none.
    std::uint8_t keycodeOf(std::uint32_t keysym, int group = 0);
    // Another client holds a passive grab on the key with exactly these core modifiers.
    bool heldByAnother(std::uint8_t keycode, std::uint16_t modifiers);
    // Locks the layout group in use, as a layout switcher does.
    void lockGroup(int group);
    // Gives a key without symbols this one in the core mapping, as xmodmap does: every client is
    // told the mapping changed. The key is found on first use; false when there is none.
    bool remapSpareKey(std::uint32_t keysym);
    // Presses the keys in order and releases them in reverse.
    void press(const std::vector<std::uint8_t>& keycodes);

private:
    void* m_connection;
    std::uint8_t m_spareKey = 0;
};

// Presses the key (alone) until the tap hears it as `text`: the tap has taken in the keymap and
// layout group in use, and moved its grabs with them. False when it never does.
bool tapHearsKeyAs(platform::KeyTap& tap, XKeyboard& keyboard, std::uint8_t keycode, const std::string& text);

} // namespace tessellon::testing

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyboardGrab.h"

#include <cstdint>
#include <memory>

namespace tessellon::platform::x11 {

class X11Connection;

// Asks the server for the keyboard on a window of our own that is never mapped. The server
// answers "already grabbed" when another client holds the keyboard, and otherwise refuses the
// grab as not viewable, before it would take anything: the user's window never loses the focus
// (no FocusOut/FocusIn) and no key is held back. A connection of its own; any thread, one at a time.
class X11KeyboardGrab final : public KeyboardGrab {
public:
    X11KeyboardGrab();
    ~X11KeyboardGrab() override;

    bool heldByAnother() override;

private:
    std::unique_ptr<X11Connection> m_x;
    std::uint32_t m_window = 0; // unmapped, input only
};

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyboardGrab.h"

#include <cstdint>
#include <memory>

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// Asks the server for the keyboard on a window of our own that is never mapped. The server
// answers "already grabbed" when another client holds the keyboard, and otherwise refuses the
// grab as not viewable, before it would take anything: the user's window never loses the focus
// (no FocusOut/FocusIn) and no key is held back.
// Connection: the shared one it is given (a shared one of its own without); the grab is asked
// with a reply, so another facility's events on that connection never wait for it. Threads: any,
// one at a time; heldByAnother() is one round trip.
class X11KeyboardGrab final : public KeyboardGrab {
public:
    explicit X11KeyboardGrab(std::shared_ptr<X11SharedConnection> shared = nullptr);
    ~X11KeyboardGrab() override;

    bool heldByAnother() override;

private:
    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::uint32_t m_window = 0; // unmapped, input only
};

} // namespace tessellon::platform::x11

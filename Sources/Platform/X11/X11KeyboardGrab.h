// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyboardGrab.h"

#include <memory>

namespace tessellon::platform::x11 {

class X11Connection;

// Asks the server for the keyboard for a moment: a grab that is refused as already held means
// another client has it. The keyboard stays frozen for that moment, so no key the user presses
// meanwhile is lost or goes elsewhere: the server delivers it normally once we let go.
class X11KeyboardGrab final : public KeyboardGrab {
public:
    X11KeyboardGrab();
    ~X11KeyboardGrab() override;

    bool heldByAnother() override;

private:
    std::unique_ptr<X11Connection> m_x;
};

} // namespace tessellon::platform::x11

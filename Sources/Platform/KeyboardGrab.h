// SPDX-License-Identifier: MIT
#pragma once

namespace tessellon::platform {

// Whether another program holds the whole keyboard: a password prompt or a screen locker keeps
// every key to itself while the user types a secret. Thread-safe.
class KeyboardGrab {
public:
    virtual ~KeyboardGrab() = default;

    // True when another client holds an active keyboard grab; false when none does or it can't be told.
    virtual bool heldByAnother() = 0;
};

} // namespace tessellon::platform

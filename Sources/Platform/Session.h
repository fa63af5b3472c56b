// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace tessellon::platform {

// Why the user cannot be at the computer right now. Each reason is followed on its own, so a
// caller can keep the set of reasons that hold. Main thread only.
class Session : public QObject {
    Q_OBJECT

public:
    enum class Reason {
        Asleep,        // the computer is about to sleep (ends when it wakes)
        Locked,        // the screen is locked
        Inactive,      // the session is not the one in front (another user, another seat)
        ScreensAsleep, // the displays are powered down
    };
    Q_ENUM(Reason)

    using QObject::QObject;

    // False when this reason cannot be followed here; holds() then answers false for it.
    virtual bool isSupported(Reason reason) const = 0;
    // Whether the reason holds now, as last reported.
    virtual bool holds(Reason reason) const = 0;

signals:
    // Emitted when a reason starts (true) or ends (false), after holds() answers the new value.
    void changed(tessellon::platform::Session::Reason reason, bool holds);
};

} // namespace tessellon::platform

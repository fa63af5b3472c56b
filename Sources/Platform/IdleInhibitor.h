// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

namespace tessellon::platform {

// Keeps the computer from going to sleep because it is idle (the displays may still sleep),
// for as long as a hold lives. Main thread only.
class IdleInhibitor {
public:
    // Releasing it ends the inhibition; it never waits.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~IdleInhibitor() = default;

    // False where no service can keep the computer awake; hold() then gives a hold that does
    // nothing.
    virtual bool isSupported() const = 0;
    // Asks for the inhibition, `why` being the reason the system shows. Returns at once and never
    // fails: where the service refuses or is missing, the hold does nothing.
    virtual std::unique_ptr<Hold> hold(const QString& why) = 0;
};

} // namespace tessellon::platform

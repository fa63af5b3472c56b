// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace tessellon::platform {

// How long the user has not touched keyboard or pointer. Any thread.
class IdleTime {
public:
    virtual ~IdleTime() = default;

    // False under a Wayland session or without the screen-saver extension.
    virtual bool isSupported() const = 0;
    // Seconds since the last input (one round trip); none when unsupported or the query failed.
    virtual std::optional<double> secondsSinceLastInput() const = 0;
};

} // namespace tessellon::platform

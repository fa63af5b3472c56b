// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// The island's debug switches, kept in the user defaults.
struct IslandDebug {
    bool red = false;          // the island is filled red instead of black
    bool windowBounds = false; // the panel's bounds are outlined
    bool mouseArea = false;    // the island's pointer rectangle is outlined
    double slowdown = 1;       // factor on every animation time; at least 1
    bool keepOpen = false;     // no timer dismisses a widget by itself

    struct Switch {
        bool IslandDebug::*field;
        const char* key;
        const char* label;
    };
    // The four Boolean switches in the order the developer settings page lists them.
    static const std::array<Switch, 4> keys;
    static constexpr const char* slowdownKey = "debug.slowdown";

    // Missing switches read as off; a slowdown below 1 (or none) as 1.
    static IslandDebug load(const platform::Defaults& defaults);
    void save(platform::Defaults& defaults) const;

    friend bool operator==(const IslandDebug&, const IslandDebug&) = default;
};

} // namespace tessellon::app

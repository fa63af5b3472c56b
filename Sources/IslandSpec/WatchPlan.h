// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Watch.h"
#include "TessellonCore/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

struct WidgetSpec;

// A script watch that must run now; on screen when the shown widget owns a watch that writes the
// same key.
struct NeededScript {
    Watch watch;
    bool onScreen = false;

    friend bool operator==(const NeededScript&, const NeededScript&) = default;
};

// The script watches whose output matters now, each listed once, in the widgets' order: those of
// the shown widget, and those whose key some widget's "show_when" or trigger reads while every
// other condition of that set holds.
std::vector<NeededScript> neededScripts(
    const std::vector<const WidgetSpec*>& widgets, const core::JSONValue& data, const std::optional<std::string>& showing);

// Seconds to wait before a script watch runs again: slower off screen, on battery, when the user
// is idle, in low-power mode and while its output does not change.
double pollInterval(double every, bool onScreen, int unchangedRuns, bool lowPower, bool onBattery, double idleSeconds);

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::NeededScript> {
    std::size_t operator()(const tessellon::spec::NeededScript& needed) const noexcept;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/Conditions.h"
#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/Reader.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

// One key binding of a state.
struct KeySpec {
    KeyCombo key;                     // "key", as shortcut text
    std::optional<std::string> label; // "label"; a template, filled when the state is rendered
    std::optional<std::string> when;  // "when"; carried unchanged into the rendered binding
    std::vector<Action> actions;      // "do"
    // "visible_when": the binding, its hint and its key, is there only while these hold in the
    // widget's data, tested at every rendering.
    std::optional<Conditions> visibleWhen{};

    // Reads "key" (required; "unknown key: …" when it names no combination), "label", "when",
    // "do" (required) and "visible_when", in that order.
    static KeySpec read(const Reader& reader);

    friend bool operator==(const KeySpec&, const KeySpec&) = default;
};

} // namespace tessellon::spec

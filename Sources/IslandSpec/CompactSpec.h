// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Component.h"
#include "IslandSpec/Reader.h"

#include <optional>

namespace tessellon::spec {

// The items left and right of the notch in one state.
struct CompactSpec {
    std::optional<Component> leading;  // "leading"
    std::optional<Component> trailing; // "trailing"

    // Each slot holds one component or a list of them (kept as one group). Only symbols,
    // keycaps, texts, logos, rings, sparklines, images, equalizers, spinners and buttons with a
    // symbol and no label may stand in a slot; another kind is refused with "… can't go in a
    // compact slot" at the slot, or at its position in the list.
    static CompactSpec read(const Reader& reader);
};

} // namespace tessellon::spec

// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Component.h"
#include "TessellonCore/JSONValue.h"

#include <string>
#include <vector>

namespace tessellon::spec {

// A small card of blocks that the coding agent shows under its reply, with its own data. It is
// held to stricter rules than a widget's card: no inputs, no blocks taken from data, and its
// actions may only reply, open an address or copy. A plain value, rebuilt from its JSON wherever
// it is needed.
struct Panel {
    std::vector<Component> blocks; // "blocks", read as a widget card's blocks
    core::JSONValue data;          // "data"; an empty object when absent

    // Reads and checks a panel value {"blocks": [...], "data": ...}. Throws the first problem as
    // a SpecError: reading problems first, then blocks that cannot stand in a card, then blocks
    // a panel may not hold, then actions a panel may not run.
    explicit Panel(const core::JSONValue& value);

private:
    static void check(const std::vector<Component>& components, const std::string& path);
};

} // namespace tessellon::spec

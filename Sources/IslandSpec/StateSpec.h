// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/CompactSpec.h"
#include "IslandSpec/ExpandedSpec.h"
#include "IslandSpec/KeySpec.h"
#include "IslandSpec/Reader.h"

#include <optional>
#include <vector>

namespace tessellon::spec {

// One state of a widget: what the island shows in it, its keys and what runs on entry. Absent
// values stay absent; the parts that use a state decide what they mean.
struct StateSpec {
    std::optional<CompactSpec> compact;             // "compact"
    std::optional<ExpandedSpec> expanded;           // "expanded"
    std::optional<std::vector<KeySpec>> keys;       // "keys"
    std::optional<std::vector<Action>> onEnter;     // "on_enter"
    std::optional<bool> open;                       // "open": entering opens the card
    std::optional<double> dismissAfter;             // "dismiss_after", seconds
    std::optional<bool> task;                       // "task"

    // "stays_on_click_outside": whether the widget stays when the user clicks outside the
    // island; false when absent.
    bool staysOnClickOutside() const { return m_stays.value_or(false); }

    static StateSpec read(const Reader& reader);

private:
    std::optional<bool> m_stays;
};

} // namespace tessellon::spec

// SPDX-License-Identifier: MIT
#include "IslandSpec/StateSpec.h"

namespace tessellon::spec {

StateSpec StateSpec::read(const Reader& reader)
{
    StateSpec state;
    if (auto compact = reader.member("compact"))
        state.compact = CompactSpec::read(*compact);
    if (auto expanded = reader.member("expanded"))
        state.expanded = ExpandedSpec::read(*expanded);
    if (auto keys = reader.member("keys"))
        state.keys = keys->list(KeySpec::read);
    if (auto onEnter = reader.member("on_enter"))
        state.onEnter = onEnter->list(Action::read);
    state.open = reader.optionalBool("open");
    state.dismissAfter = reader.optionalNumber("dismiss_after");
    state.task = reader.optionalBool("task");
    state.m_stays = reader.optionalBool("stays_on_click_outside");
    return state;
}

} // namespace tessellon::spec

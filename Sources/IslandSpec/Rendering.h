// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Component.h"
#include "IslandSpec/Glyph.h"
#include "IslandSpec/Rendered.h"
#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// Rendering turns one state of a widget and the widget's data into what the island draws. It
// is a pure function of its arguments: it reads no files, keeps nothing between calls, caches
// nothing and throws nothing. Missing or malformed data never fails a rendering; it gives empty
// texts, zeros, empty lists or absent optionals. Any thread may call it.

// The state's compact glyphs, card and keys with every shown text filled from the data, less
// those whose "visible_when" does not hold in it; absent when the widget has no state of that
// name. Actions and a key's `when` are carried as written.
std::optional<Rendered> render(const WidgetSpec& widget, std::string_view state, const core::JSONValue& data);

// A compact slot's component as a glyph. Kinds that cannot stand in a slot (only components
// built in code reach this) give an empty text glyph.
Glyph render(const Component& component, const core::JSONValue& data);

// The blocks one component of a card's body adds to the card: none while its "visible_when"
// does not hold; a "blocks_from" component adds the blocks of the panel found at its path, each
// rendered against the panel's own data, or nothing when there is no valid panel there; every
// other component adds its one block.
std::vector<Rendered::Block> renderBlocks(const Component& component, const core::JSONValue& data);

// One body component as one block. A "blocks_from" component nested in a row, stack or panel
// becomes a stack of the panel's blocks; kinds that belong only in compact slots give an empty
// text block.
Rendered::Block renderBlock(const Component& component, const core::JSONValue& data);

} // namespace tessellon::spec

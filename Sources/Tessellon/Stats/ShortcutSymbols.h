// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

namespace tessellon::stats {

// A recorded shortcut ("cmd+shift+k": words joined by "+") as the application writes keys
// everywhere, the Linux way: key names joined by "+", modifiers in the order Ctrl, Alt, Shift,
// Super, arrows as arrows (Super+Shift+K, Ctrl+Alt+Space, Super+→). A key the combinations have no
// name for keeps its recorded word, capitalised (Ctrl+F5). Empty pieces are dropped.
QString shortcutSymbols(std::string_view shortcut);
// One of the glyphs the written keys hold (the arrows).
bool isKeyGlyph(QChar character);

} // namespace tessellon::stats

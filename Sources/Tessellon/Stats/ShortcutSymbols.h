// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

namespace tessellon::stats {

// A recorded shortcut ("cmd+shift+k": words joined by "+") as the key glyphs the shortcut list
// shows ("⌘⇧K"): each modifier and named key of the glyph table becomes its glyph, any other word
// is upper-cased in full, and the pieces are joined without separator. Empty pieces are dropped.
// The table is case-sensitive: "Cmd" is not a modifier word.
QString shortcutSymbols(std::string_view shortcut);
// One of the glyphs the table gives a modifier or named key.
bool isKeyGlyph(QChar character);

} // namespace tessellon::stats

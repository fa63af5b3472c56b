// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/UnicodeText.h"
#include "TessellonCore/RGB.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tessellon::app {

// The colour of a widget's tint text: "red", the standard colour names, or "#" and six
// hexadecimal digits; anything else (other capitalisations included) is white.
QColor colorFromTint(std::optional<std::string_view> tint);
QColor colorFromTint(const std::optional<spec::UnicodeText>& tint);

// How vivid a colour is: (largest − smallest) × largest, with components in 0...1.
double vividness(const core::RGB& color);

// The most vivid colour of a palette (the first among equals), lifted until its strongest
// component reaches 0.75; white at 0.85 opacity when the palette is empty or greyish (≤ 0.2).
QColor vividColor(const std::vector<core::RGB>& palette);

// The key-cap texts of a key combination: one per modifier (Ctrl, Alt, Shift, Super), then the key ("←" for left,
// other names capitalised: Space, Esc, K).
std::vector<QString> keycaps(const spec::KeyCombo& combo);

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"

#include <QString>

namespace tessellon::app::test {

spec::Action copy(const char* text);

// Writes the sample pictures (cover.png, art.png, icon.svg) into the folder.
void writeSamplePictures(const QString& folder);

// A typical widget's card: 7 blocks with a 30-point sparkline, 5 list rows and 3 keys.
spec::Rendered typicalCard();
// Every block kind, interactive ones included.
spec::Rendered everyBlock();
// Compact glyphs of every kind.
spec::Rendered everyGlyph();

} // namespace tessellon::app::test

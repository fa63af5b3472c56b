// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <QFont>

namespace tessellon::app {

// The island's fonts. Sizes are in points, which the island draws as device-independent pixels
// (a 96-dpi device), so a 13-point font is 13 pixels tall on a 1× image. The system font is
// Inter (fonts-inter); the rounded design falls back to it, as no rounded face ships with the
// base system; monospaced text uses DejaVu Sans Mono. Qt 6.4 cannot switch on the tabular-digit
// feature, so monospaced digits use DejaVu Sans, whose figures all share one width.
QFont islandFont(const FontSpec& spec);

} // namespace tessellon::app

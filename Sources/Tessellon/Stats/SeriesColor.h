// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

class QPalette;

namespace tessellon::stats {

// Whether a palette is a dark one: its window colour is darker than mid grey. Qt 6.4 has no
// colour-scheme setting, so the palette is the appearance.
bool isDark(const QPalette& palette);

// The accent of the statistics' bars, cells and blocks: #3987E5 on a dark palette, else #2A78D6.
// Views ask for it at every paint with their own palette, so a palette change recolours them.
QColor seriesColor(const QPalette& palette);

// The palette's text colour at an opacity: the primary colour of fills, lines and labels.
QColor primaryColor(const QPalette& palette, double opacity = 1.0);
// The "secondary" and "quaternary" foreground styles of labels and grid lines.
inline QColor secondaryColor(const QPalette& palette) { return primaryColor(palette, 0.55); }
inline QColor quaternaryColor(const QPalette& palette) { return primaryColor(palette, 0.1); }

} // namespace tessellon::stats

// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/SeriesColor.h"

#include <QPalette>

namespace tessellon::stats {

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor seriesColor(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x39, 0x87, 0xe5) : QColor(0x2a, 0x78, 0xd6);
}

QColor primaryColor(const QPalette& palette, double opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace tessellon::stats

// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <functional>

namespace tessellon::app {

class GlyphWidths;

// Measures with Qt's font metrics in the island's fonts (`islandFont`). Needs the GUI
// application; Qt's font database is thread-safe for metrics.
class QtTextMeasurer final : public TextMeasurer {
public:
    // `hasSymbol` tells whether a symbol name is in the symbol set; a known symbol is drawn in a
    // square of 1.2 × the point size.
    explicit QtTextMeasurer(std::function<bool(std::string_view)> hasSymbol);

    double textWidth(std::string_view text, const FontSpec& font) const override;
    std::optional<double> symbolWidth(std::string_view name, double pointSize) const override;

private:
    std::function<bool(std::string_view)> m_hasSymbol;
};

// The side of the square a symbol of that point size is drawn in.
constexpr double symbolSide(double pointSize)
{
    return pointSize * 1.2;
}

} // namespace tessellon::app

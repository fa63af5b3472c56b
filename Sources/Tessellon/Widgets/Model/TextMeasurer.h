// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace tessellon::app {

// A font as the island's views name one: a size in points, a weight and a design.
struct FontSpec {
    enum class Weight { regular, medium, semibold, bold };
    enum class Design { standard, rounded, monospaced };

    double size = 13;
    Weight weight = Weight::regular;
    Design design = Design::standard;
    bool monospacedDigits = false;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// Measures texts and symbols for the island's geometry, so that widths can be computed (and
// tested with a fake) without drawing. Implementations must be callable from any thread that
// the caller uses them on; the Qt one needs the GUI application.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The advance width of a UTF-8 text in the font, in points, not rounded.
    virtual double textWidth(std::string_view text, const FontSpec& font) const = 0;
    // The width of the named symbol drawn at `pointSize`, or absent when there is no such symbol.
    virtual std::optional<double> symbolWidth(std::string_view name, double pointSize) const = 0;
};

} // namespace tessellon::app

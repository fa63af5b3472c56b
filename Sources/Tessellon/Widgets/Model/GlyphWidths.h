// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Glyph.h"
#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tessellon::app {

// How wide a compact glyph will be before it is drawn, so the island can size itself and its
// wings around its glyphs. Symbol and keycap widths are measured once per name or text and kept
// (up to `maxCached` of them); text glyphs change often and are measured each time. The cache
// sits behind a lock that is never held while measuring.
class GlyphWidths {
public:
    explicit GlyphWidths(const TextMeasurer& measurer) : m_measurer(measurer) {}

    static constexpr double textCap = 150;
    static constexpr std::size_t maxCached = 4096;
    static constexpr double missingSymbolWidth = 16;

    // 0 for no glyph.
    double width(const std::optional<spec::Glyph>& glyph) const;
    double width(const spec::Glyph& glyph) const;

    double symbolWidth(const std::string& name) const;
    double keycapWidth(const std::string& text) const;

    const TextMeasurer& measurer() const { return m_measurer; }
    // How many widths have been measured and stored (for tests of the cache).
    std::size_t cachedCount() const;

    static FontSpec textGlyphFont() { return {12, FontSpec::Weight::medium, FontSpec::Design::standard, true}; }
    static FontSpec keycapFont() { return {11, FontSpec::Weight::medium, FontSpec::Design::rounded, false}; }

private:
    template <typename Measure>
    double cached(const std::string& key, Measure measure) const;

    const TextMeasurer& m_measurer;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, double, std::less<>> m_widths;
};

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/GlyphWidths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessellon::app {

namespace {

// Widths of nothing measured, so that a bad font answer never turns into NaN geometry.
double sane(double width)
{
    return std::isfinite(width) && width > 0 ? width : 0;
}

} // namespace

template <typename Measure>
double GlyphWidths::cached(const std::string& key, Measure measure) const
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_widths.find(key); it != m_widths.end())
            return it->second;
    }
    const double width = measure();
    std::lock_guard lock(m_mutex);
    // Keycap texts come from widget data and may change with it; the cache starts over rather
    // than grow without end.
    if (m_widths.size() >= maxCached)
        m_widths.clear();
    m_widths.insert_or_assign(key, width);
    return width;
}

double GlyphWidths::symbolWidth(const std::string& name) const
{
    return cached("symbol:" + name, [&] {
        const std::optional<double> measured = m_measurer.symbolWidth(name, 13);
        return measured ? std::ceil(sane(*measured)) : missingSymbolWidth;
    });
}

double GlyphWidths::keycapWidth(const std::string& text) const
{
    return cached("keycap:" + text, [&] { return std::ceil(sane(m_measurer.textWidth(text, keycapFont()))) + 10; });
}

std::size_t GlyphWidths::cachedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_widths.size();
}

double GlyphWidths::width(const std::optional<spec::Glyph>& glyph) const
{
    return glyph ? width(*glyph) : 0;
}

double GlyphWidths::width(const spec::Glyph& glyph) const
{
    // Groups nest; they are summed with an explicit stack rather than by recursion.
    double total = 0;
    std::vector<const spec::Glyph*> pending{&glyph};
    while (!pending.empty()) {
        const spec::Glyph* current = pending.back();
        pending.pop_back();
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, spec::Glyph::Symbol>)
                    total += symbolWidth(payload.name.str());
                else if constexpr (std::is_same_v<T, spec::Glyph::Keycap>)
                    total += keycapWidth(payload.text.str());
                else if constexpr (std::is_same_v<T, spec::Glyph::Text>)
                    total += std::min(std::ceil(sane(m_measurer.textWidth(payload.text.str(), textGlyphFont()))),
                        textCap);
                else if constexpr (std::is_same_v<T, spec::Glyph::Tessellons> || std::is_same_v<T, spec::Glyph::Ring>)
                    total += 16;
                else if constexpr (std::is_same_v<T, spec::Glyph::Sparkline>)
                    total += 40;
                else if constexpr (std::is_same_v<T, spec::Glyph::Group>) {
                    if (!payload.members.empty())
                        total += 6 * static_cast<double>(payload.members.size() - 1);
                    for (const spec::Glyph& member : payload.members)
                        pending.push_back(&member);
                } else if constexpr (std::is_same_v<T, spec::Glyph::Image>)
                    total += 20;
                else if constexpr (std::is_same_v<T, spec::Glyph::Button>)
                    total += 18;
                else if constexpr (std::is_same_v<T, spec::Glyph::Equalizer>)
                    total += 22;
                else if constexpr (std::is_same_v<T, spec::Glyph::Spinner>)
                    total += 13;
            },
            current->payload);
    }
    return total;
}

} // namespace tessellon::app

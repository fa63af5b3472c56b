// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"

#include "Tessellon/Widgets/Island/IslandFonts.h"

#include <QFontMetricsF>
#include <QString>

namespace tessellon::app {

QtTextMeasurer::QtTextMeasurer(std::function<bool(std::string_view)> hasSymbol)
    : m_hasSymbol(std::move(hasSymbol))
{
}

double QtTextMeasurer::textWidth(std::string_view text, const FontSpec& font) const
{
    const QFontMetricsF metrics(islandFont(font));
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<double> QtTextMeasurer::symbolWidth(std::string_view name, double pointSize) const
{
    if (!m_hasSymbol || !m_hasSymbol(name))
        return std::nullopt;
    return symbolSide(pointSize);
}

} // namespace tessellon::app

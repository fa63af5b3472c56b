// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ChartScales.h"

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

namespace {

constexpr double barShare = 0.8;

} // namespace

ValueAxis valueAxis(double largest)
{
    if (!(largest > 0) || !std::isfinite(largest))
        return {1, {0, 0.5, 1}, 1};
    const double rough = largest / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * power * (1 + 1e-9)) {
            step = factor * power;
            break;
        }
    }
    ValueAxis axis;
    const auto count = static_cast<int>(std::ceil(largest / step - 1e-9));
    for (int i = 0; i <= count; ++i)
        axis.marks.push_back(i * step);
    axis.top = axis.marks.back();
    // Enough decimals for the step: 0.25 needs two, 0.5 one, 25 none.
    for (axis.fractionDigits = 0; axis.fractionDigits < 6; ++axis.fractionDigits) {
        const double scaled = step * std::pow(10.0, axis.fractionDigits);
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            break;
    }
    return axis;
}

double TimeScale::x(std::int64_t ms) const
{
    if (end <= start)
        return plot.left();
    return plot.left() + double(ms - start) / double(end - start) * plot.width();
}

std::optional<std::int64_t> TimeScale::at(double position) const
{
    if (end <= start || plot.width() <= 0 || position < plot.left() || position >= plot.right())
        return std::nullopt;
    return start + static_cast<std::int64_t>((position - plot.left()) / plot.width() * double(end - start));
}

QRectF barRect(const TimeScale& scale, std::int64_t from, std::int64_t to, double value, const ValueAxis& axis)
{
    const double left = scale.x(from);
    const double band = scale.x(to) - left;
    const double width = std::max(1.0, band * barShare);
    const double height = axis.top > 0 ? std::clamp(value / axis.top, 0.0, 1.0) * scale.plot.height() : 0;
    return QRectF(left + (band - width) / 2, scale.plot.bottom() - height, width, height);
}

} // namespace tessellon::stats

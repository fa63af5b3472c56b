// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/HourlyFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/CalendarDays.h"

namespace tessellon::stats {

std::vector<HourPoint> hourlyPoints(std::int64_t day, const core::Stats& stats, HourlyMetric metric)
{
    std::vector<HourPoint> points;
    points.reserve(24);
    for (int hour = 0; hour < 24; ++hour) {
        const std::int64_t start = day + hour * hourMs;
        double value = 0;
        if (const auto found = stats.hours.find(start); found != stats.hours.end())
            value = metric == HourlyMetric::active ? double(found->second.activeMs) / 60000.0 : double(found->second.keystrokes);
        points.push_back({start, value});
    }
    return points;
}

std::optional<std::size_t> selectedHour(const std::vector<HourPoint>& points, std::optional<std::int64_t> selected,
    const core::CalendarDays& calendar)
{
    if (!selected)
        return std::nullopt;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (calendar.sameHour(points[i].hourStart, *selected))
            return i;
    }
    return std::nullopt;
}

double hourlyBarOpacity(std::int64_t hourStart, std::optional<std::int64_t> selected, const core::CalendarDays& calendar)
{
    return !selected || calendar.sameHour(hourStart, *selected) ? 1.0 : 0.4;
}

QStringList hourlyTooltip(const HourPoint& point, HourlyMetric metric, DateText& text)
{
    const auto whole = static_cast<std::int64_t>(point.value);
    const QString value = metric == HourlyMetric::active ? QString::number(whole) + QStringLiteral(" min active")
                                                         : text.grouped(whole) + QStringLiteral(" keystrokes");
    return {text.format(point.hourStart, "j"), value};
}

} // namespace tessellon::stats

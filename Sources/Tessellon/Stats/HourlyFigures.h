// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Stats.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::core {
class CalendarDays;
}

namespace tessellon::stats {

class DateText;

// What the hourly chart counts per hour.
enum class HourlyMetric { active, keystrokes };

// One bar of the hourly chart.
struct HourPoint {
    std::int64_t hourStart = 0; // ms since 1970
    double value = 0;           // minutes, or keystrokes

    friend bool operator==(const HourPoint&, const HourPoint&) = default;
};

inline constexpr std::int64_t hourMs = 3600000;

// The 24 hours of elapsed time from `day`, each with the statistics' figure of the hour that starts
// then (0 when there is none). On a day when the clocks change these are not that day's clock hours.
std::vector<HourPoint> hourlyPoints(std::int64_t day, const core::Stats& stats, HourlyMetric metric);

// The first point in the same clock hour as `selected`; nothing without a selection or a match.
std::optional<std::size_t> selectedHour(const std::vector<HourPoint>& points, std::optional<std::int64_t> selected,
    const core::CalendarDays& calendar);

// A bar at full colour without a selection or inside the selected hour, else dimmed to 0.4.
double hourlyBarOpacity(std::int64_t hourStart, std::optional<std::int64_t> selected, const core::CalendarDays& calendar);

// The tooltip of a point: the hour as the locale writes it ("9 AM"), then the truncated minutes and
// " min active", or the truncated keystrokes with the locale's grouping and " keystrokes".
QStringList hourlyTooltip(const HourPoint& point, HourlyMetric metric, DateText& text);

// The points that carry an axis label: every third hour from the first.
inline constexpr std::size_t hourlyLabelStride = 3;

} // namespace tessellon::stats

// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DailyFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"

namespace tessellon::stats {

double dayHours(const core::DayTotal& day)
{
    return double(day.activeMs) / 3600000.0;
}

std::optional<std::size_t> selectedDay(const std::vector<core::DayTotal>& days, std::optional<std::int64_t> selected,
    const core::CalendarDays& calendar)
{
    if (!selected)
        return std::nullopt;
    const std::int64_t start = calendar.startOfDay(*selected);
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (calendar.startOfDay(days[i].day) == start)
            return i;
    }
    return std::nullopt;
}

QStringList dailyTooltip(const core::DayTotal& day, DateText& text)
{
    return {text.format(day.day, "EEEEMMMd"), QString::fromStdString(core::formatDuration(day.activeMs)) + QStringLiteral(" active")};
}

std::vector<AxisLabel> dailyAxis(const std::vector<core::DayTotal>& days, DateText& text)
{
    const bool weekly = days.size() >= 8;
    const std::size_t stride = weekly ? 7 : 1;
    std::vector<AxisLabel> labels;
    for (std::size_t i = 0; i < days.size(); i += stride)
        labels.push_back({i, text.format(days[i].day, weekly ? "MMMd" : "EEE")});
    return labels;
}

} // namespace tessellon::stats

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/RangeStats.h"

#include <QString>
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

// A bar's height on the daily chart: the day's active time in fractional hours.
double dayHours(const core::DayTotal& day);

// The first day on the same calendar day as `selected`; nothing without a selection or a match.
std::optional<std::size_t> selectedDay(const std::vector<core::DayTotal>& days, std::optional<std::int64_t> selected,
    const core::CalendarDays& calendar);

// The tooltip of a day: the full weekday, day of the month and abbreviated month, then the
// duration text and " active".
QStringList dailyTooltip(const core::DayTotal& day, DateText& text);

// A labelled mark of the time axis, at the start of the day or hour it names.
struct AxisLabel {
    std::size_t index = 0;
    QString text;

    friend bool operator==(const AxisLabel&, const AxisLabel&) = default;
};

// Up to a week, every day by its abbreviated weekday; from 8 days on, every seventh day from the
// first by its abbreviated month and day of the month.
std::vector<AxisLabel> dailyAxis(const std::vector<core::DayTotal>& days, DateText& text);

} // namespace tessellon::stats

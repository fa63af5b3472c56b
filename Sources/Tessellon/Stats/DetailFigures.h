// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/OverviewFigures.h"
#include "TessellonCore/RangeStats.h"

#include <QString>

#include <unicode/calendar.h>

#include <cstdint>
#include <vector>

namespace tessellon::core {
class CalendarDays;
}

namespace tessellon::stats {

class DateText;

// The day a stepper lands on: `day` moved by `days` calendar days, but never past the start of
// today. A step the calendar cannot take leaves the day where it was.
std::int64_t steppedDay(std::int64_t day, int days, std::int64_t now, const core::CalendarDays& calendar);

// The stepper's label: "Today" for a day within today, else the abbreviated weekday, month and day.
QString stepperLabel(std::int64_t day, std::int64_t now, const core::CalendarDays& calendar, DateText& text);

// The daily trend's four tiles over the range's days: total, per active day (truncated), the
// earliest of the busiest days, and "N of M" active days. "–" where no day is active.
std::vector<TileFigure> trendTiles(const std::vector<core::DayTotal>& days, DateText& text);

// One bar of the weekday chart.
struct WeekdayRow {
    int weekday = 1;         // 1 is Sunday
    QString name;            // the locale's short weekday name
    std::int64_t averageMs = 0; // over the days that fall on it, idle ones included; truncated once
    double hours = 0;        // the bar's height

    friend bool operator==(const WeekdayRow&, const WeekdayRow&) = default;
};

// The seven weekdays from the calendar's first day of the week, each with its average.
std::vector<WeekdayRow> weekdayRows(const std::vector<core::DayTotal>& days, const icu::Calendar& calendar);

// Above a bar: the duration of the average, or nothing for an idle weekday.
QString weekdayCaption(const WeekdayRow& row);

// The when-you-work tiles: first active, last active (the end of the last active hour) and the
// busiest hour (the earliest of the busiest), each as a short time of day, "–" without one.
std::vector<TileFigure> hourTiles(const core::Stats& stats, DateText& text);

// The duration text of a figure.
QString durationText(std::int64_t ms);

} // namespace tessellon::stats

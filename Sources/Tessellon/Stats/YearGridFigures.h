// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/RangeStats.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tessellon::stats {

class DateText;

// The year grid: one column per week, one row per weekday, each day shaded by its share of the
// most active day. The days are expected consecutive, from the first day of a week, oldest first.
using GridWeeks = std::vector<std::vector<core::DayTotal>>;

// The days in runs of seven from the first; the last run may be shorter.
GridWeeks gridWeeks(const std::vector<core::DayTotal>& days);
// The most active day's time, at least 1.
std::int64_t gridPeak(const std::vector<core::DayTotal>& days);
// 0 for no time; else 4 above three quarters of the peak, 3 above half, 2 above a quarter, else 1.
int gridLevel(std::int64_t activeMs, std::int64_t peak);

// The month (0–11) of each week's first day in `calendar`; none for an empty week.
std::vector<std::optional<int>> weekMonths(const GridWeeks& weeks, const icu::Calendar& calendar);
// Whether column `column` carries its month's name: the first column or the first of a new month,
// and only when the next two columns begin in that month too.
bool labelsMonth(const std::vector<std::optional<int>>& months, std::size_t column);

// The side of a square in an area of `width` × `height`: room for seven rows under the month row
// and 53 columns beside the weekday column, never under 6.
double gridCellSize(double width, double height);
inline constexpr double gridGap = 4;

// The day under a point of the squares and where its label hangs: the middle of its column at the
// top of its row. Gaps count as the square before them; days after `now` are not hovered.
struct GridHit {
    core::DayTotal day;
    QPointF at;

    friend bool operator==(const GridHit&, const GridHit&) = default;
};
std::optional<GridHit> gridHit(const GridWeeks& weeks, QPointF point, double pitch, std::int64_t now);

// The label's centre: over the hovered column but 70 inside either end, 22 above the row's top.
QPointF gridLabelCentre(QPointF at, double gridWidth);

// The label's lines: the full weekday, abbreviated month and day, then the time or "nothing recorded".
QStringList gridTooltip(const core::DayTotal& day, DateText& text);

// The very short weekday letters of rows 1, 3 and 5 (the others empty) from the calendar's first weekday.
QStringList weekdayLetters(const icu::Calendar& calendar);

} // namespace tessellon::stats

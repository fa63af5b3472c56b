// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/RangeStats.h"
#include "TessellonCore/Stats.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::stats {

class DateText;

// A row of the heatmap: one day, known by its start. The label is only drawn: two days of a month
// can share one ("Sat 1" in February and March of a common year).
struct HeatmapRow {
    std::int64_t day = 0;
    QString label; // abbreviated weekday and day of the month

    friend bool operator==(const HeatmapRow&, const HeatmapRow&) = default;
};

// One hour of one day; known by the day's start and the hour.
struct HeatmapCell {
    std::int64_t day = 0;
    int hour = 0;        // 0 to 23, counted from the start of the day
    double minutes = 0;  // active minutes in that hour

    friend bool operator==(const HeatmapCell&, const HeatmapCell&) = default;
};

// What the heatmap holds while the pointer is over a cell.
struct HeatmapHover {
    HeatmapCell cell;
    QPointF at; // the pointer, in the chart's coordinates
};

inline constexpr int heatmapRowHeight = 24;
inline constexpr int heatmapAxisHeight = 30;

// The days in order, oldest first.
std::vector<HeatmapRow> heatmapRows(const std::vector<core::DayTotal>& days, DateText& text);

// 24 cells per day, day after day, hour order within a day. The hours are 24 hours of elapsed time
// from the day's start, each read from the statistics' hour that starts then.
std::vector<HeatmapCell> heatmapCells(const std::vector<core::DayTotal>& days, const core::Stats& stats);

// The opacity of a cell in the series colour, or nothing for a cell without activity, which is
// drawn in the faint neutral style: 0.15 for any activity, rising to 1 at a full hour.
std::optional<double> heatmapOpacity(double minutes);

int heatmapHeight(std::size_t rows);

// The cell under `point` in a plot of `rows` rows and 24 hour columns, or nothing when the point
// is outside it or no cell is there (the right end, hour 24, included).
std::optional<std::size_t> heatmapCellAt(QPointF point, const QRectF& plot, const std::vector<HeatmapRow>& rows,
    const std::vector<HeatmapCell>& cells);

// The tooltip's centre: 36 above the pointer but at least 20 from the top, and at least 80 from
// either side of a chart `width` wide (the right side wins when it is narrower than 160).
QPointF heatmapTooltipCentre(QPointF at, double width);

// "Tue 9, 14:00" and "42 min active".
QStringList heatmapTooltip(const HeatmapCell& cell, const QString& dayLabel);

} // namespace tessellon::stats

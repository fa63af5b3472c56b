// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/HeatmapFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/HourlyFigures.h"

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

std::vector<HeatmapRow> heatmapRows(const std::vector<core::DayTotal>& days, DateText& text)
{
    std::vector<HeatmapRow> rows;
    rows.reserve(days.size());
    for (const core::DayTotal& day : days)
        rows.push_back({day.day, text.format(day.day, "EEEd")});
    return rows;
}

std::vector<HeatmapCell> heatmapCells(const std::vector<core::DayTotal>& days, const core::Stats& stats)
{
    std::vector<HeatmapCell> cells;
    cells.reserve(days.size() * 24);
    for (const core::DayTotal& day : days) {
        for (int hour = 0; hour < 24; ++hour) {
            const auto found = stats.hours.find(day.day + hour * hourMs);
            const double minutes = found != stats.hours.end() ? double(found->second.activeMs) / 60000.0 : 0;
            cells.push_back({day.day, hour, minutes});
        }
    }
    return cells;
}

std::optional<double> heatmapOpacity(double minutes)
{
    if (minutes == 0)
        return std::nullopt;
    return 0.15 + 0.85 * std::min(minutes / 60, 1.0);
}

int heatmapHeight(std::size_t rows)
{
    return heatmapRowHeight * int(rows) + heatmapAxisHeight;
}

std::optional<std::size_t> heatmapCellAt(QPointF point, const QRectF& plot, const std::vector<HeatmapRow>& rows,
    const std::vector<HeatmapCell>& cells)
{
    if (rows.empty() || plot.width() <= 0 || plot.height() <= 0)
        return std::nullopt;
    const double x = (point.x() - plot.left()) / plot.width() * 24;
    const double y = (point.y() - plot.top()) / plot.height() * double(rows.size());
    if (!(x >= 0 && x <= 24) || !(y >= 0 && y < double(rows.size())))
        return std::nullopt;
    const std::int64_t day = rows[static_cast<std::size_t>(y)].day;
    const int hour = static_cast<int>(x);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].day == day && cells[i].hour == hour)
            return i;
    }
    return std::nullopt;
}

QPointF heatmapTooltipCentre(QPointF at, double width)
{
    return {std::min(std::max(at.x(), 80.0), width - 80), std::max(at.y() - 36, 20.0)};
}

QStringList heatmapTooltip(const HeatmapCell& cell, const QString& dayLabel)
{
    return {dayLabel + QStringLiteral(", ") + QString::number(cell.hour) + QStringLiteral(":00"),
        QString::number(static_cast<std::int64_t>(cell.minutes)) + QStringLiteral(" min active")};
}

} // namespace tessellon::stats

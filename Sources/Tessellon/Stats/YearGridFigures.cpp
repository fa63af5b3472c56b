// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/YearGridFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/Duration.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>

#include <algorithm>
#include <memory>

namespace tessellon::stats {

GridWeeks gridWeeks(const std::vector<core::DayTotal>& days)
{
    GridWeeks weeks;
    for (std::size_t i = 0; i < days.size(); i += 7)
        weeks.emplace_back(days.begin() + std::ptrdiff_t(i), days.begin() + std::ptrdiff_t(std::min(i + 7, days.size())));
    return weeks;
}

std::int64_t gridPeak(const std::vector<core::DayTotal>& days)
{
    std::int64_t peak = 1;
    for (const core::DayTotal& day : days)
        peak = std::max(peak, day.activeMs);
    return peak;
}

int gridLevel(std::int64_t activeMs, std::int64_t peak)
{
    if (activeMs <= 0)
        return 0;
    const double ratio = double(activeMs) / double(peak);
    if (ratio > 0.75)
        return 4;
    if (ratio > 0.5)
        return 3;
    if (ratio > 0.25)
        return 2;
    return 1;
}

std::vector<std::optional<int>> weekMonths(const GridWeeks& weeks, const icu::Calendar& calendar)
{
    std::unique_ptr<icu::Calendar> working(calendar.clone());
    std::vector<std::optional<int>> months;
    months.reserve(weeks.size());
    for (const auto& week : weeks) {
        if (week.empty() || !working) {
            months.emplace_back();
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        working->setTime(UDate(week.front().day), status);
        const int month = working->get(UCAL_MONTH, status);
        months.push_back(U_SUCCESS(status) ? std::optional(month) : std::nullopt);
    }
    return months;
}

bool labelsMonth(const std::vector<std::optional<int>>& months, std::size_t column)
{
    const auto month = [&](std::size_t j) { return j < months.size() ? months[j] : std::nullopt; };
    const bool starts = column == 0 || month(column) != month(column - 1);
    return starts && month(column + 1) == month(column) && month(column + 2) == month(column);
}

double gridCellSize(double width, double height)
{
    return std::max(6.0, std::min((height - 40) / 7, (width - 238) / 53));
}

std::optional<GridHit> gridHit(const GridWeeks& weeks, QPointF point, double pitch, std::int64_t now)
{
    if (pitch <= 0 || point.x() < 0 || point.y() < 0)
        return std::nullopt;
    const auto column = std::size_t(point.x() / pitch);
    const auto row = std::size_t(point.y() / pitch);
    if (column >= weeks.size() || row >= weeks[column].size())
        return std::nullopt;
    const core::DayTotal& day = weeks[column][row];
    if (day.day > now)
        return std::nullopt;
    return GridHit{day, QPointF((double(column) + 0.5) * pitch, double(row) * pitch)};
}

QPointF gridLabelCentre(QPointF at, double gridWidth)
{
    return {std::min(gridWidth - 70, std::max(70.0, at.x())), at.y() - 22};
}

QStringList gridTooltip(const core::DayTotal& day, DateText& text)
{
    return {text.format(day.day, "EEEEMMMd"),
        day.activeMs > 0 ? QString::fromStdString(core::formatDuration(day.activeMs)) : QStringLiteral("nothing recorded")};
}

QStringList weekdayLetters(const icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    int32_t count = 0;
    const icu::UnicodeString* names = U_SUCCESS(status)
        ? symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW)
        : nullptr;
    QStringList letters;
    const int first = int(calendar.getFirstDayOfWeek()); // 1 = Sunday
    for (int row = 0; row < 7; ++row) {
        const int index = (first - 1 + row) % 7 + 1; // ICU's weekday names start at index 1
        if (row % 2 == 0 || !names || index >= count) {
            letters << QString();
            continue;
        }
        letters << QString(reinterpret_cast<const QChar*>(names[index].getBuffer()), names[index].length());
    }
    return letters;
}

} // namespace tessellon::stats

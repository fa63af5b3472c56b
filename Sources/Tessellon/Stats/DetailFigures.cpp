// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/HourlyFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>

#include <algorithm>
#include <memory>

namespace tessellon::stats {

namespace {

const QString dash = QStringLiteral("\u2013");


} // namespace

QString durationText(std::int64_t ms)
{
    return QString::fromStdString(core::formatDuration(ms));
}

std::int64_t steppedDay(std::int64_t day, int days, std::int64_t now, const core::CalendarDays& calendar)
{
    const std::int64_t today = calendar.startOfDay(now);
    // A step the calendar cannot take answers with the day as it was.
    return std::min(calendar.addDays(day, days), today);
}

QString stepperLabel(std::int64_t day, std::int64_t now, const core::CalendarDays& calendar, DateText& text)
{
    if (calendar.sameDay(day, now))
        return QStringLiteral("Today");
    return text.format(day, "EEEMMMd");
}

std::vector<TileFigure> trendTiles(const std::vector<core::DayTotal>& days, DateText& text)
{
    std::int64_t total = 0;
    std::int64_t active = 0;
    const core::DayTotal* busiest = nullptr;
    for (const core::DayTotal& day : days) {
        total += day.activeMs;
        if (day.activeMs <= 0)
            continue;
        ++active;
        if (!busiest || day.activeMs > busiest->activeMs)
            busiest = &day;
    }
    return {
        {durationText(total), QStringLiteral("Total")},
        {active > 0 ? durationText(total / active) : dash, QStringLiteral("Per active day")},
        {busiest ? text.format(busiest->day, "MMMd") : dash, QStringLiteral("Busiest day")},
        {QString::number(active) + QStringLiteral(" of ") + QString::number(days.size()), QStringLiteral("Active days")},
    };
}

std::vector<WeekdayRow> weekdayRows(const std::vector<core::DayTotal>& days, const icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> probe(calendar.clone());
    int first = probe ? int(probe->getFirstDayOfWeek(status)) : 1;
    if (U_FAILURE(status) || first < 1 || first > 7)
        first = 1;
    std::int64_t sums[8] = {};
    std::int64_t counts[8] = {};
    for (const core::DayTotal& day : days) {
        if (!probe)
            break;
        status = U_ZERO_ERROR;
        probe->setTime(static_cast<UDate>(day.day), status);
        const int weekday = probe->get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status) || weekday < 1 || weekday > 7)
            continue;
        sums[weekday] += day.activeMs;
        ++counts[weekday];
    }
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    int32_t named = 0;
    const icu::UnicodeString* shortNames = U_SUCCESS(status) ? symbols.getShortWeekdays(named) : nullptr;

    std::vector<WeekdayRow> rows;
    for (int i = 0; i < 7; ++i) {
        WeekdayRow row;
        row.weekday = (first - 1 + i) % 7 + 1;
        if (shortNames && row.weekday < named) {
            const icu::UnicodeString& name = shortNames[row.weekday];
            row.name = QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
        }
        // The caption is the average itself, truncated once; going through hours and back loses
        // a minute to rounding (65 minutes came back as 1h04m).
        if (counts[row.weekday] > 0)
            row.averageMs = sums[row.weekday] / counts[row.weekday];
        row.hours = double(row.averageMs) / double(hourMs);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString weekdayCaption(const WeekdayRow& row)
{
    return row.averageMs > 0 ? durationText(row.averageMs) : QString();
}

std::vector<TileFigure> hourTiles(const core::Stats& stats, DateText& text)
{
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> busiest;
    std::int64_t busiestMs = 0;
    // The map runs in time order, so the earliest of equally busy hours stays.
    for (const auto& [start, hour] : stats.hours) {
        if (hour.activeMs > 0) {
            if (!first)
                first = start;
            last = start;
        }
        if (!busiest || hour.activeMs > busiestMs) {
            busiest = start;
            busiestMs = hour.activeMs;
        }
    }
    const auto time = [&](std::optional<std::int64_t> ms) { return ms ? text.format(*ms, "jmm") : dash; };
    return {
        {time(first), QStringLiteral("First active")},
        {time(last ? std::optional(*last + hourMs) : std::nullopt), QStringLiteral("Last active")},
        {time(busiest), QStringLiteral("Busiest hour")},
    };
}

} // namespace tessellon::stats

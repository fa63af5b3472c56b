// SPDX-License-Identifier: MIT
#include "TessellonCore/CalendarDays.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <stdexcept>

namespace tessellon::core {

namespace {

constexpr std::int64_t hourMs = 3600000;

std::unique_ptr<icu::Calendar> prepared(icu::Calendar* calendar)
{
    if (!calendar)
        throw std::runtime_error("calendar: ICU could not make one");
    // A midnight that happens twice (clocks going back over it) starts the day at its first time.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setLenient(true);
    return std::unique_ptr<icu::Calendar>(calendar);
}

icu::Calendar* defaultCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar* calendar = icu::Calendar::createInstance(status);
    if (U_FAILURE(status)) {
        delete calendar;
        return nullptr;
    }
    return calendar;
}

} // namespace

CalendarDays::CalendarDays(const icu::Calendar& calendar)
    : m_calendar(prepared(calendar.clone()))
{
}

CalendarDays::CalendarDays()
    : m_calendar(prepared(defaultCalendar()))
{
}

CalendarDays::CalendarDays(const CalendarDays& other)
    : m_calendar(prepared(other.m_calendar->clone()))
{
}

CalendarDays::~CalendarDays() = default;

std::int64_t CalendarDays::startOfDay(std::int64_t ms) const
{
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(static_cast<UDate>(ms), status);
    const std::int32_t year = m_calendar->get(UCAL_EXTENDED_YEAR, status);
    const std::int32_t dayOfYear = m_calendar->get(UCAL_DAY_OF_YEAR, status);
    m_calendar->clear();
    m_calendar->set(UCAL_EXTENDED_YEAR, year);
    m_calendar->set(UCAL_DAY_OF_YEAR, dayOfYear);
    const UDate start = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return ms;
    return static_cast<std::int64_t>(start);
}

std::int64_t CalendarDays::addDays(std::int64_t ms, int days) const
{
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(static_cast<UDate>(startOfDay(ms)), status);
    // Noon of the day before the move, so no change of the clocks can push it into another day.
    m_calendar->set(UCAL_HOUR_OF_DAY, 12);
    m_calendar->add(UCAL_DATE, days, status);
    const UDate moved = m_calendar->getTime(status);
    if (U_FAILURE(status))
        return ms;
    return startOfDay(static_cast<std::int64_t>(moved));
}

bool CalendarDays::sameDay(std::int64_t a, std::int64_t b) const
{
    return startOfDay(a) == startOfDay(b);
}

std::int64_t CalendarDays::startOfHour(std::int64_t ms) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    m_calendar->getTimeZone().getOffset(static_cast<UDate>(ms), false, raw, dst, status);
    const std::int64_t offset = U_SUCCESS(status) ? std::int64_t(raw) + dst : 0;
    const std::int64_t wall = ms + offset;
    return ms - (((wall % hourMs) + hourMs) % hourMs);
}

bool CalendarDays::sameHour(std::int64_t a, std::int64_t b) const
{
    return startOfHour(a) == startOfHour(b);
}

std::string CalendarDays::zoneID() const
{
    icu::UnicodeString id;
    m_calendar->getTimeZone().getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

} // namespace tessellon::core

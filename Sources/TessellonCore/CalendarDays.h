// SPDX-License-Identifier: MIT
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tessellon::core {

// Calendar days and clock hours in one time zone, for cutting activity into days and hours. Times
// are ms since 1970. It works on a copy of the calendar it is given, which it changes while it
// computes: use one per thread.
class CalendarDays {
public:
    // A copy of `calendar`, its time zone and first weekday included.
    explicit CalendarDays(const icu::Calendar& calendar);
    // The calendar of the process's default time zone and locale.
    CalendarDays();
    ~CalendarDays();
    CalendarDays(const CalendarDays& other);
    CalendarDays& operator=(const CalendarDays&) = delete;

    // The first instant of the calendar day that holds `ms`; where a change of the clocks skips
    // midnight, the first instant that the day has.
    std::int64_t startOfDay(std::int64_t ms) const;
    // The start of the day `days` calendar days after (or before) the day that holds `ms`, so a
    // range keeps whole days across changes of the clocks.
    std::int64_t addDays(std::int64_t ms, int days) const;
    bool sameDay(std::int64_t a, std::int64_t b) const;

    // The start of the clock hour that holds `ms`: the hour repeated when the clocks go back is two
    // hours, one per offset.
    std::int64_t startOfHour(std::int64_t ms) const;
    bool sameHour(std::int64_t a, std::int64_t b) const;

    // The time zone's identifier ("Europe/Berlin").
    std::string zoneID() const;
    const icu::Calendar& calendar() const { return *m_calendar; }

private:
    std::unique_ptr<icu::Calendar> m_calendar;
};

} // namespace tessellon::core

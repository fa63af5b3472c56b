// SPDX-License-Identifier: MIT
#pragma once

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessellon::testing {

// Makes `zone` the process's time zone, for the C library (TZ) and for ICU, until it goes away.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
        : m_previousICU(icu::TimeZone::createDefault())
    {
        if (const char* previous = std::getenv("TZ"))
            m_previousTZ = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~TimeZoneScope()
    {
        if (m_previousTZ)
            ::setenv("TZ", m_previousTZ->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        icu::TimeZone::adoptDefault(m_previousICU.release());
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> m_previousTZ;
    std::unique_ptr<icu::TimeZone> m_previousICU;
};

// Milliseconds since 1970 of a wall-clock time in the default time zone (month from 1).
inline std::int64_t localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        throw std::runtime_error("no calendar");
    calendar->clear();
    calendar->set(year, month - 1, day, hour, minute, second);
    const UDate time = calendar->getTime(status);
    if (U_FAILURE(status))
        throw std::runtime_error("no such time");
    return static_cast<std::int64_t>(time);
}

} // namespace tessellon::testing

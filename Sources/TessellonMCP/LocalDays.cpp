// SPDX-License-Identifier: MIT
#include "TessellonMCP/LocalDays.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::mcp::LocalDays {

namespace {

std::unique_ptr<icu::Calendar> calendarAt(double ms)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return nullptr;
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setTime(ms, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::optional<std::int64_t> startOfDay(icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return static_cast<std::int64_t>(start);
}

// An optional sign and digits, nothing else.
std::optional<long long> wholeNumber(std::string_view piece)
{
    std::size_t i = (!piece.empty() && (piece[0] == '+' || piece[0] == '-')) ? 1 : 0;
    if (i == piece.size() || piece.size() - i > 9)
        return std::nullopt;
    long long value = 0;
    for (std::size_t j = i; j < piece.size(); ++j) {
        if (piece[j] < '0' || piece[j] > '9')
            return std::nullopt;
        value = value * 10 + (piece[j] - '0');
    }
    return piece[0] == '-' ? -value : value;
}

} // namespace

std::optional<std::int64_t> parseDay(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    format.setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    auto calendar = calendarAt(parsed);
    if (!calendar)
        return std::nullopt;
    return startOfDay(*calendar);
}

std::int64_t nextDay(std::int64_t day)
{
    auto calendar = calendarAt(static_cast<double>(day));
    if (!calendar)
        return day + 86'400'000;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, 1, status);
    const auto start = U_SUCCESS(status) ? startOfDay(*calendar) : std::nullopt;
    return start.value_or(day + 86'400'000);
}

std::optional<std::int64_t> time(std::string_view text, std::int64_t day)
{
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            if (const auto number = wholeNumber(piece))
                numbers.push_back(*number);
        }
        start = end + 1;
    }
    if (numbers.size() != 2)
        return std::nullopt;
    const long long hour = numbers[0];
    const long long minute = numbers[1];
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    auto calendar = calendarAt(static_cast<double>(day));
    if (!calendar)
        return std::nullopt;
    calendar->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
    calendar->set(UCAL_MINUTE, static_cast<int32_t>(minute));
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(moment));
}

} // namespace tessellon::mcp::LocalDays

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessellon::mcp {

// Dates and clock times as the explore tools read them, in the process's default time zone.
namespace LocalDays {

// "yyyy-MM-dd" to the start of that day in ms since 1970; absent when it does not read.
std::optional<std::int64_t> parseDay(std::string_view text);

// The start of the day after the one that starts at `day`.
std::int64_t nextDay(std::int64_t day);

// "H:mm" on a day: the pieces between colons that are whole numbers must be exactly hour and minute.
// A clock time that does not exist that day gives the next one that does; a repeated one the first.
std::optional<std::int64_t> time(std::string_view text, std::int64_t day);

} // namespace LocalDays

} // namespace tessellon::mcp

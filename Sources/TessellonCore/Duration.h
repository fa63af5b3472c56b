// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace tessellon::core {

// A duration as the one short text every view shows: whole seconds and "s" under a minute, whole
// minutes and "m" under an hour, else whole hours, "h", two-digit minutes and "m" ("2h05m"). Every
// division truncates toward zero; a negative duration reads in seconds ("-1s"). Any thread.
std::string formatDuration(std::int64_t ms);

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace tessellon::core {

// A duration as short text: "42s" under a minute, "17m" under an hour, else "2h05m". Negative
// durations read as 0.
std::string formatDuration(std::int64_t ms);

} // namespace tessellon::core

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <vector>

namespace tessellon::benchmarks {

// Synthetic activity shaped like heavy daily use: about ten hours a day of switching between some
// twenty applications, typing, clicking, scrolling, copying, browsing and screen text, with idle
// breaks, a lunch away, sleep at night and an hourly heartbeat. Deterministic for a given start.
// `count` events from `start` (ms since 1970), spread over `days` days, in time order.
std::vector<core::Event> syntheticActivity(std::int64_t start, int days, std::size_t count);

} // namespace tessellon::benchmarks

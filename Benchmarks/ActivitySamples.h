// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessellon::benchmarks {

// Synthetic activity shaped like heavy daily use: about ten hours a day of switching between some
// twenty applications, typing, clicking, scrolling, copying, browsing and screen text, with idle
// breaks, a lunch away, sleep at night and an hourly heartbeat. Deterministic for a given start.
// `count` events from `start` (ms since 1970), spread over `days` days, in time order.
std::vector<core::Event> syntheticActivity(std::int64_t start, int days, std::size_t count);

// A store holding syntheticActivity(start, days, count), made once under `fileName` in
// TESSELLON_BENCHMARK_FOLDER (or the temporary folder) and kept between runs. It is made in a
// child process, so the benchmark's own memory figures do not count the making.
std::filesystem::path sampleDatabase(const std::string& fileName, std::int64_t start, int days, std::size_t count);

// The number of events of a benchmark's store: BENCHMARK_EVENTS when set, else `fallback`.
std::size_t eventCount(std::size_t fallback);

// The process's local time, for the C library and ICU alike, is Berlin's: the figures of days and
// hours do not depend on the machine's zone.
void useBerlinTime();

} // namespace tessellon::benchmarks

// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace tessellon::recorder {

// Figures of this process for the recorder's heartbeat, each rounded to one decimal place.
// Main thread only (one processor-time sample per process).
namespace ProcessStats {

// Percent of one core used since the previous call (0 on the first call, or when no time passed).
double cpuPercentSinceLastCall();
// Resident memory in MB (2^20 bytes); -1 when it cannot be read.
double residentMB();
// The database file and its -wal and -shm companions in MB; missing files count as 0.
double databaseMB(const std::filesystem::path& database);
// v rounded to one decimal place, halves away from zero.
double oneDecimal(double value);

} // namespace ProcessStats

} // namespace tessellon::recorder

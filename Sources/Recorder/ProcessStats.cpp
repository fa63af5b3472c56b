// SPDX-License-Identifier: MIT
#include "Recorder/ProcessStats.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace tessellon::recorder::ProcessStats {

namespace {

struct Sample {
    double cpu = 0;
    double wall = 0;
};

std::optional<Sample> lastCPU;

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1000000.0;
}

double uptimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

double oneDecimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

double cpuPercentSinceLastCall()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const Sample now{seconds(usage.ru_utime) + seconds(usage.ru_stime), uptimeSeconds()};
    const Sample previous = lastCPU.value_or(now);
    lastCPU = now;
    const double elapsed = now.wall - previous.wall;
    if (!(elapsed > 0))
        return 0;
    return oneDecimal((now.cpu - previous.cpu) / elapsed * 100.0);
}

double residentMB()
{
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return -1;
    long total = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &total, &resident);
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0)
        return -1;
    return oneDecimal(double(resident) * double(page) / 1048576.0);
}

double databaseMB(const std::filesystem::path& database)
{
    std::uintmax_t bytes = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        auto path = database;
        path += suffix;
        const auto size = std::filesystem::file_size(path, error);
        if (!error)
            bytes += size;
    }
    return oneDecimal(double(bytes) / 1048576.0);
}

} // namespace tessellon::recorder::ProcessStats

// SPDX-License-Identifier: MIT
// Measuring a piece of work against its reference in the same iteration, so both see the same
// machine load and caches, and the resident memory a piece of work adds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <fstream>
#include <string>

namespace tessellon::benchmarks {

// CPU time of the calling thread in seconds: on a shared machine it moves less than wall time.
inline double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Adds up the CPU time of the work and of its reference across iterations.
class SideBySide {
public:
    template <typename Work>
    void work(Work&& run)
    {
        const double start = threadSeconds();
        run();
        m_work += threadSeconds() - start;
    }

    template <typename Reference>
    void reference(Reference&& run)
    {
        const double start = threadSeconds();
        run();
        m_reference += threadSeconds() - start;
    }

    // work_ms, reference_ms (per iteration) and their ratio.
    void report(benchmark::State& state, const std::string& unit = "ms") const
    {
        const double scale = (unit == "us" ? 1e6 : 1e3) / static_cast<double>(state.iterations());
        state.counters["work_" + unit] = m_work * scale;
        state.counters["reference_" + unit] = m_reference * scale;
        state.counters["work_vs_reference"] = m_reference > 0 ? m_work / m_reference : 0;
    }

private:
    double m_work = 0;
    double m_reference = 0;
};

// Milliseconds of wall time since `start`.
inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Wall time of work done on the GUI thread and of its reference, with the longest of each: for
// work that may wait, which CPU time would not show.
class GuiWallTally {
public:
    void add(double workMs, double referenceMs)
    {
        m_work += workMs;
        m_reference += referenceMs;
        m_longestWork = std::max(m_longestWork, workMs);
        m_longestReference = std::max(m_longestReference, referenceMs);
    }

    // gui_ms and <reference>_ms per iteration, the longest of each, and their ratio.
    void report(benchmark::State& state, const std::string& reference) const
    {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["gui_ms"] = m_work / iterations;
        state.counters[reference + "_ms"] = m_reference / iterations;
        state.counters["longest_gui_ms"] = m_longestWork;
        state.counters["longest_" + reference + "_ms"] = m_longestReference;
        state.counters["gui_vs_" + reference] = m_reference > 0 ? m_work / m_reference : 0;
    }

private:
    double m_work = 0;
    double m_reference = 0;
    double m_longestWork = 0;
    double m_longestReference = 0;
};

// One value of /proc/self/status, in MB.
inline double statusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field) {
            double kB = 0;
            status >> kB;
            return kB / 1024.0;
        }
        std::getline(status, name);
    }
    return 0;
}

// The resident memory a piece of work needs at its peak beyond what the process held before it.
template <typename Work>
double peakResidentGrowthMB(Work&& run)
{
    // Writing 5 to clear_refs sets the peak back to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMB("VmRSS:");
    run();
    return statusMB("VmHWM:") - before;
}

// Bytes the allocator has handed out and not had back, in MB.
inline double heapInUseMB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

} // namespace tessellon::benchmarks

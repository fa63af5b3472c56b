// SPDX-License-Identifier: MIT
// What /proc tells of processes: the one reader of it for the script runner, its keeper program,
// their tests and benchmarks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tessellon::widgets::processes {

// The fields of a process's /proc/PID/stat line that are used here.
struct Stat {
    pid_t pid = 0;
    std::string name; // as the kernel keeps it: at most 15 bytes
    char state = 0;   // 'R', 'S', 'T' (stopped), 'Z' (ended, not reaped)…
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    // Processor time in clock ticks: the process's own (every thread, ended ones too), and that
    // of the children it reaped.
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    unsigned long long childUserTicks = 0;
    unsigned long long childSystemTicks = 0;

    double cpuMs() const;
    double childrenCpuMs() const;
};

std::optional<Stat> parseStat(std::string_view line);
// Nothing once the process is gone.
std::optional<Stat> stat(pid_t pid);
// Every process's that can be read.
std::vector<Stat> all();
// The children of the process's main thread (/proc/PID/task/PID/children): of a process with one
// thread, all its children.
std::vector<pid_t> children(pid_t pid);
// There and not ended (a zombie has ended).
bool running(pid_t pid);

} // namespace tessellon::widgets::processes

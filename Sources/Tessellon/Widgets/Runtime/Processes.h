// SPDX-License-Identifier: MIT
// What /proc tells of processes: the one reader of it for the script runner, its keeper program,
// their tests and benchmarks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TessellonCore/ProcessStat.h"

#include <sys/types.h>

namespace tessellon::widgets::processes {

// A process's /proc/PID/stat line, with its processor time in milliseconds.
struct Stat : core::ProcessStat {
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

// SPDX-License-Identifier: MIT
// The one reader of /proc/PID/stat for every module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// The fields of a process's /proc/PID/stat line that are used here.
struct ProcessStat {
    long pid = 0;
    std::string name; // as the kernel keeps it: at most 15 bytes
    char state = 0;   // 'R', 'S', 'T' (stopped), 'Z' (ended, not reaped)…
    long parent = 0;
    long group = 0;
    long session = 0;
    long terminal = 0; // tty_nr: 0 without a controlling terminal
    // Processor time in clock ticks: the process's own (every thread, ended ones too), and that
    // of the children it reaped.
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    unsigned long long childUserTicks = 0;
    unsigned long long childSystemTicks = 0;
    // Clock ticks after boot: with the id, it tells a process from a later one of the same id.
    unsigned long long startTime = 0;
    // Where its stack and its command line lie: new at every exec (the kernel places them at
    // random), 0 when another user's process hides them. Absent on kernels that don't show them.
    unsigned long long stackStart = 0;
    unsigned long long argumentsStart = 0;
    unsigned long long argumentsEnd = 0;
};

// A process as one program run: the id, its start, and what exec makes anew. Equal while the
// process neither ended nor ran another program (or the same one again).
struct ProcessImage {
    long pid = 0;
    unsigned long long startTime = 0;
    unsigned long long stackStart = 0;
    unsigned long long argumentsStart = 0;
    unsigned long long argumentsEnd = 0;

    friend bool operator==(const ProcessImage&, const ProcessImage&) = default;
};
ProcessImage processImage(const ProcessStat& stat);

// A stat line ("pid (name) state ppid …"); the name may hold any byte, ')' and blanks too, so the
// fields are counted from its last ')'. None when a field up to the start time is missing.
std::optional<ProcessStat> parseProcessStat(std::string_view line);
// The process's line now; none once it is gone or for an id of none (0 or less). Any thread.
std::optional<ProcessStat> readProcessStat(long pid);

} // namespace tessellon::core

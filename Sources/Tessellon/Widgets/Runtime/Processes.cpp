// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Processes.h"

#include "TessellonCore/ProcessStat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tessellon::widgets::processes {

namespace {

// The whole of a small /proc file; empty when it cannot be read.
std::string contents(const char* path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

double ticksToMs(unsigned long long ticks)
{
    static const double perSecond = double(::sysconf(_SC_CLK_TCK));
    return double(ticks) * 1000.0 / perSecond;
}

} // namespace

double Stat::cpuMs() const
{
    return ticksToMs(userTicks + systemTicks);
}

double Stat::childrenCpuMs() const
{
    return ticksToMs(childUserTicks + childSystemTicks);
}

std::optional<Stat> parseStat(std::string_view line)
{
    const auto read = core::parseProcessStat(line);
    if (!read)
        return std::nullopt;
    Stat stat;
    static_cast<core::ProcessStat&>(stat) = *read;
    return stat;
}

std::optional<Stat> stat(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    return parseStat(contents(path));
}

std::vector<Stat> all()
{
    std::vector<Stat> found;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return found;
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (auto read = stat(pid_t(pid)))
            found.push_back(std::move(*read));
    }
    ::closedir(processes);
    return found;
}

std::vector<pid_t> children(pid_t pid)
{
    char path[96];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(pid), int(pid));
    std::vector<pid_t> ids;
    pid_t id = 0;
    for (const char c : contents(path)) {
        if (c >= '0' && c <= '9') {
            id = id * 10 + (c - '0');
        } else if (id > 0) {
            ids.push_back(id);
            id = 0;
        }
    }
    if (id > 0)
        ids.push_back(id);
    return ids;
}

bool running(pid_t pid)
{
    const auto read = stat(pid);
    return read && read->state != 'Z' && read->state != 'X';
}

} // namespace tessellon::widgets::processes

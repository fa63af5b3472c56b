// SPDX-License-Identifier: MIT
#include "TessellonCore/ProcessStat.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tessellon::core {

namespace {

// Fields after the name, counted from 1 as the state (the third of the line).
constexpr std::size_t stateField = 3;
constexpr std::size_t startTimeField = 22;
constexpr std::size_t stackStartField = 28;
constexpr std::size_t argumentsStartField = 48;
constexpr std::size_t argumentsEndField = 49;

template <typename Number> bool parse(std::string_view text, Number& value)
{
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

} // namespace

ProcessImage processImage(const ProcessStat& stat)
{
    return {stat.pid, stat.startTime, stat.stackStart, stat.argumentsStart, stat.argumentsEnd};
}

std::optional<ProcessStat> parseProcessStat(std::string_view line)
{
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || open < 2)
        return std::nullopt;
    ProcessStat stat;
    if (!parse(line.substr(0, open - 1), stat.pid))
        return std::nullopt;
    stat.name = std::string(line.substr(open + 1, close - open - 1));
    // Fields by number, the state being the third.
    std::vector<std::string_view> fields(stateField, std::string_view());
    std::string_view rest = line.substr(close + 1);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (fields.size() <= startTimeField || fields[stateField].size() != 1)
        return std::nullopt;
    stat.state = fields[stateField].front();
    const bool read = parse(fields[4], stat.parent) && parse(fields[5], stat.group) && parse(fields[6], stat.session)
        && parse(fields[7], stat.terminal) && parse(fields[14], stat.userTicks) && parse(fields[15], stat.systemTicks)
        && parse(fields[16], stat.childUserTicks) && parse(fields[17], stat.childSystemTicks)
        && parse(fields[startTimeField], stat.startTime);
    if (!read)
        return std::nullopt;
    const auto optional = [&](std::size_t field, unsigned long long& value) {
        if (fields.size() > field && !parse(fields[field], value))
            value = 0;
    };
    optional(stackStartField, stat.stackStart);
    optional(argumentsStartField, stat.argumentsStart);
    optional(argumentsEndField, stat.argumentsEnd);
    return stat;
}

std::optional<ProcessStat> readProcessStat(long pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    // One read: the kernel writes the whole line at once (well under a page).
    char buffer[4096];
    ssize_t n = -1;
    do
        n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    return parseProcessStat(std::string_view(buffer, std::size_t(n)));
}

} // namespace tessellon::core

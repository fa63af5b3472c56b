// SPDX-License-Identifier: MIT
#include "Agents/ShellPath.h"

#include "Agents/ChildProcess.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::agents {

namespace {

constexpr std::string_view marker = "__PATH__";

std::optional<std::string> passwordEntryField(bool wantShell)
{
    std::array<char, 16384> storage{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, storage.data(), storage.size(), &found) != 0 || !found)
        return std::nullopt;
    const char* field = wantShell ? found->pw_shell : found->pw_dir;
    if (!field || !*field)
        return std::nullopt;
    return std::string(field);
}

// Line terminators as regular expressions know them: "." never crosses one.
bool holdsLineBreak(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto colon = std::min(path.find(':', start), path.size());
        if (colon > start)
            folders.emplace_back(path.substr(start, colon - start));
        start = colon + 1;
    }
    return folders;
}

// Reads the shell's output until it ends and the shell has exited, or until the limit.
std::string readProbe(ChildProcess& shell, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::string output;
    std::array<char, 4096> chunk{};
    const auto drain = [&] {
        while (shell.outputFD() >= 0) {
            const auto count = ::read(shell.outputFD(), chunk.data(), chunk.size());
            if (count > 0) {
                output.append(chunk.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                if (count == 0)
                    shell.closeOutput();
                return;
            }
        }
    };
    while (shell.outputFD() >= 0 || !shell.hasEnded()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // A shell that hangs, or a job its start-up files left holding our pipe.
            shell.signalGroup(SIGKILL);
            drain();
            break;
        }
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        if (shell.outputFD() >= 0)
            fds[count++] = {shell.outputFD(), POLLIN, 0};
        if (!shell.hasEnded())
            fds[count++] = {shell.pidfd(), POLLIN, 0};
        if (::poll(fds.data(), count, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        drain();
        // Not reaped yet: until then a job left holding the pipe is still ours to kill.
        shell.hasExited();
    }
    shell.reap();
    return output;
}

} // namespace

ShellProbe ShellProbe::forCurrentUser()
{
    ShellProbe probe;
    const char* home = std::getenv("HOME");
    probe.home = home && *home ? std::string(home) : passwordEntryField(false).value_or("/");
    probe.shell = chooseLoginShell(std::getenv("SHELL"), passwordEntryField(true));
    return probe;
}

std::string chooseLoginShell(const char* shellVariable, std::optional<std::string> passwordShell)
{
    if (shellVariable && *shellVariable)
        return shellVariable;
    if (passwordShell && !passwordShell->empty())
        return *passwordShell;
    return "/bin/sh";
}

std::vector<std::string> agentFolders(std::string_view home)
{
    const std::string base(home);
    return {
        base + "/.local/bin",
        base + "/.claude/local",
        base + "/.bun/bin",
        base + "/.npm-global/bin",
        "/opt/homebrew/bin",
        "/home/linuxbrew/.linuxbrew/bin",
        "/usr/local/bin",
        "/usr/bin",
        "/bin",
    };
}

std::string loginShellPath()
{
    return loginShellPath(ShellProbe::forCurrentUser());
}

std::string loginShellPath(const ShellProbe& probe)
{
    std::optional<std::string> found;
    try {
        ChildProcess shell({
            .program = probe.shell,
            .arguments = {"-i", "-l", "-c", R"(printf '__PATH__%s__PATH__' "$PATH")"},
            .directory = {},
            .environment = ChildProcess::environmentWith({}),
            .input = ChildProcess::Stream::Null,
            .output = ChildProcess::Stream::Pipe,
            .error = ChildProcess::Stream::Null,
        });
        const std::string output = readProbe(shell, probe.limit);
        found = shellPath(QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size())).toStdString());
    } catch (const ChildProcessError&) {
        // An unusable shell leaves the fixed folders alone.
    }

    std::vector<std::string> components = splitPath(found.value_or(std::string()));
    for (auto& folder : agentFolders(probe.home)) {
        if (std::find(components.begin(), components.end(), folder) == components.end())
            components.push_back(std::move(folder));
    }
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty())
            joined += ':';
        joined += component;
    }
    return joined;
}

std::optional<std::string> shellPath(std::string_view output)
{
    for (auto start = output.find(marker); start != std::string_view::npos; start = output.find(marker, start + 1)) {
        const auto inner = start + marker.size();
        const auto end = output.find(marker, inner);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto between = output.substr(inner, end - inner);
        if (holdsLineBreak(between))
            continue;
        if (between.empty())
            return std::nullopt;
        return std::string(between);
    }
    return std::nullopt;
}

bool isInstalled(std::string_view program, std::string_view path)
{
    return findProgram(program, path).has_value();
}

std::optional<std::string> findProgram(std::string_view program, std::string_view path)
{
    const auto usable = [](const std::string& candidate) {
        struct stat info {};
        return ::stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        std::string candidate(program);
        return usable(candidate) ? std::optional(candidate) : std::nullopt;
    }
    for (const auto& folder : splitPath(path)) {
        std::string candidate = folder + "/" + std::string(program);
        if (usable(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tessellon::agents

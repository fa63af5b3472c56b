// SPDX-License-Identifier: MIT
#include "Agents/ChildProcess.h"

#include "TessellonCore/Descriptors.h"
#include "TessellonCore/ProcessStat.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::agents {

namespace {

using core::closeFD;

bool hasControllingTerminal()
{
    const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    ::close(terminal);
    return true;
}

// The groups of children not yet reaped, so the quit can end them without their owners.
std::mutex liveGroupsMutex;
std::set<pid_t> liveGroups;

std::string systemText(int error)
{
    return std::strerror(error);
}

// Owns what posix_spawn needs and releases it on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

struct Pipe {
    int ours = -1;
    int theirs = -1;
    ~Pipe()
    {
        closeFD(ours);
        closeFD(theirs);
    }
};

// Our end is non-blocking; the child's end stays blocking, as programs expect.
void makePipe(Pipe& pipe, bool childReads)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ChildProcessError(systemText(errno));
    pipe.ours = childReads ? fds[1] : fds[0];
    pipe.theirs = childReads ? fds[0] : fds[1];
    ::fcntl(pipe.ours, F_SETFL, ::fcntl(pipe.ours, F_GETFL) | O_NONBLOCK);
}

} // namespace

ChildProcess::ChildProcess(const Launch& launch)
{
    std::array<Pipe, 3> pipes;
    const std::array<Stream, 3> streams{launch.input, launch.output, launch.error};
    SpawnSetup setup;
    for (int fd = 0; fd < 3; ++fd) {
        if (streams[fd] == Stream::Pipe) {
            makePipe(pipes[fd], fd == 0);
            posix_spawn_file_actions_adddup2(&setup.actions, pipes[fd].theirs, fd);
        } else {
            posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // Nothing of ours (other children's pipes, sockets) leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!launch.directory.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, launch.directory.c_str());

    // The calling thread may block signals (our worker blocks SIGPIPE) or the application may
    // ignore some; the child starts with a clean slate.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // Started from a terminal, the child gets a session of its own, so it can never reach that
    // terminal. Otherwise it leads only a group in our session: a new session also gets a
    // scheduling group of its own (autogroup), and on a loaded machine the kernel left such fresh
    // groups unscheduled for tens of seconds, the agent idle with our request unread.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (hasControllingTerminal()) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : launch.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, launch.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (error != 0)
        throw ChildProcessError(systemText(error));
    m_pid = pid;

    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd < 0) {
        const int openError = errno;
        ::kill(-pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw ChildProcessError(systemText(openError));
    }
    ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
    {
        const std::lock_guard lock(liveGroupsMutex);
        liveGroups.insert(pid);
    }

    for (auto& pipe : pipes)
        closeFD(pipe.theirs);
    m_input = std::exchange(pipes[0].ours, -1);
    m_output = std::exchange(pipes[1].ours, -1);
    m_error = std::exchange(pipes[2].ours, -1);
}

ChildProcess::~ChildProcess()
{
    closeInput();
    closeOutput();
    closeError();
    if (m_pid > 0 && !m_reaped) {
        // While the child is not reaped its group number cannot be reused: what is left of it goes.
        signalGroup(SIGKILL);
        {
            const std::lock_guard lock(liveGroupsMutex);
            liveGroups.erase(m_pid);
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeFD(m_pidfd);
}

void ChildProcess::closeInput()
{
    closeFD(m_input);
}

void ChildProcess::closeOutput()
{
    closeFD(m_output);
}

void ChildProcess::closeError()
{
    closeFD(m_error);
}

void ChildProcess::signalGroup(int signal) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(-m_pid, signal);
}

void ChildProcess::endEveryGroup()
{
    const std::lock_guard lock(liveGroupsMutex);
    for (const pid_t group : liveGroups)
        ::kill(-group, SIGKILL);
}

bool ChildProcess::reap()
{
    if (m_reaped)
        return true;
    int status = 0;
    pid_t result;
    // Under the lock: a group number is forgotten as it becomes free for reuse.
    const std::lock_guard lock(liveGroupsMutex);
    do {
        result = ::waitpid(m_pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != m_pid)
        return false;
    liveGroups.erase(m_pid);
    m_reaped = true;
    m_signalled = WIFSIGNALED(status);
    m_status = m_signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

bool ChildProcess::hasExited()
{
    if (m_status)
        return true;
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result != 0 || info.si_pid != m_pid)
        return false;
    m_signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    m_status = info.si_status;
    return true;
}

bool ChildProcess::groupHasOthers() const
{
    if (m_pid <= 0 || m_reaped)
        return false;
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (problem != std::errc() || end != name.data() + name.size() || pid == m_pid)
            continue;
        const auto stat = core::readProcessStat(pid);
        if (!stat)
            continue;
        if (stat->group == m_pid && stat->state != 'Z')
            return true;
    }
    return false;
}

std::vector<std::string> ChildProcess::environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        const auto name = text.substr(0, equals);
        if (equals != std::string_view::npos && overrides.find(std::string(name)) != overrides.end())
            continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
#include "Agents/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include <QByteArray>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::agents {

namespace {

// setenv() may move the array that environmentWith() walks.
std::mutex& environmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string systemText(int error)
{
    return std::strerror(error);
}

void closeFD(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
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
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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
    if (m_pid > 0 && !m_status) {
        signalGroup(SIGKILL);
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
    if (m_pid > 0)
        ::kill(-m_pid, signal);
}

bool ChildProcess::reap()
{
    if (m_status)
        return true;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(m_pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != m_pid)
        return false;
    m_status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

std::vector<std::string> ChildProcess::environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    const std::lock_guard lock(environmentMutex());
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

void ChildProcess::setEnvironmentVariable(const std::string& name, const std::string& value)
{
    const std::lock_guard lock(environmentMutex());
    // Through Qt, so that its own readers of the environment are kept apart as well.
    qputenv(name.c_str(), QByteArray::fromStdString(value));
}

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
// tessellon-keeper: the script runner's launcher, and the keeper of each widget script run.
// Usage: tessellon-keeper VERSION launcher
//
// The launcher is started once by the runner, with its request socket as descriptor 3 (0 to 2 on
// /dev/null), in a session of its own. For each request it forks itself into the run's keeper as
// a child of the runner's process (CLONE_PARENT), so the runner reaps the keeper and its id names
// the run's session and group for as long as the runner needs it, and answers with the keeper's
// id and pidfd. The keeper's first word on its control socket tells the runner who it is. Being a small program, its fork copies next to nothing, and the application itself never
// forks. It holds a copy of each keeper's control socket until that keeper has ended, so the
// runner hears the socket close once the keeper can be reaped, not a moment before. It ends when
// the request socket closes: the runner stopped, or the application is gone however it ended.
//
// The keeper places the run's descriptors (0 /dev/null, 1 and 2 the run's output pipes, 3 the
// control socket), closes every other, leads a session and process group of its own (the run's),
// enters the widget's folder, makes its storage folder and takes the script's environment.
//
// It runs as two processes, each a subreaper, so what leaves the group (setsid, a daemon's double
// fork) comes back to the run and not to init. The keeper's child, the shell's parent, starts
// `/bin/sh SCRIPT`, reports the shell's end and adopts what the script leaves; it ends once the
// shell has and nothing is left below it. The script sees the shell's parent as $PPID: when a
// script stops or kills it, the keeper kills it, takes the shell and what it held over and reaps
// them itself, so the run neither hangs nor loses what it started. When a script kills the keeper,
// the shell's parent ends everything below it, and the runner ends what it finds of the run.
//
// Once the shell has ended and what it left had the drain time to end, or at once when the control
// socket closes (the runner ends the run, or the application is gone however it ended), the keeper
// kills and reaps everything left below it and exits with status 0.
#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "Tessellon/Widgets/Runtime/Packets.h"
#include "Tessellon/Widgets/Runtime/Processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace protocol = tessellon::widgets::keeper;
namespace processes = tessellon::widgets::processes;
namespace packets = tessellon::widgets::packets;

constexpr int control = protocol::controlDescriptor;

std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void tell(int fd, char kind, std::int32_t value)
{
    const protocol::Message message{kind, value, std::int32_t(::getpid())};
    if (fd == control)
        (void)!::send(fd, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
    else
        (void)!::write(fd, &message, sizeof message);
}

// Signals sent to the run's group (the watchdog's SIGTERM, a script's `kill 0`) are for the script:
// the keeper's two processes ignore every signal that would end them, but for faults of their own.
void ignoreGroupSignals()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal = 1; signal < NSIG; ++signal) {
        switch (signal) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT:
            continue;
        default:
            ::sigaction(signal, &ignore, nullptr);
        }
    }
}

// Kills every child of this process (the keeper, or the shell's parent) and what comes back to it
// as they die, and reaps them all: it is their subreaper. A dying process's children are this
// one's before it can reap it, so each reaped child is followed by a fresh look.
void endTree()
{
    const pid_t self = ::getpid();
    for (int round = 0; round < 100000; ++round) {
        int killed = 0;
        for (const pid_t child : processes::children(self)) {
            ::kill(child, SIGKILL);
            ++killed;
        }
        int status = 0;
        const pid_t reaped = ::waitpid(-1, &status, killed > 0 ? 0 : WNOHANG);
        if (reaped < 0 && errno == ECHILD)
            return;
        if (reaped <= 0 && killed == 0) {
            // Children that the list did not show (no /proc): a moment, then look again.
            const timespec moment{0, 1000000};
            ::nanosleep(&moment, nullptr);
        }
    }
}

// The wait status of a child's end as waitid() tells it.
int waitStatus(const siginfo_t& info)
{
    return info.si_code == CLD_EXITED ? (info.si_status & 0xff) << 8 : (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

// The shell's parent: starts the shell, tells the keeper its id before it can run a line (so a
// script that kills this process at once still leaves its shell known), then its end.
[[noreturn]] void parentOfShell(char* script, int report)
{
    // What the script leaves comes here, not to the keeper: so should the script kill the keeper,
    // it still has a parent in the run. SIGCHLD is blocked, as in the keeper.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    const int childEnded = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    int go[2];
    int execution[2];
    if (childEnded < 0 || ::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(execution, O_CLOEXEC) != 0) {
        tell(report, protocol::failed, errno);
        ::_exit(0);
    }
    const pid_t shell = ::fork();
    if (shell == 0) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP)
                ::sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char byte = 0;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        char shellPath[] = "/bin/sh";
        char* argv[] = {shellPath, script, nullptr};
        ::execve("/bin/sh", argv, environ);
        const int why = errno;
        (void)!::write(execution[1], &why, sizeof why);
        ::_exit(127);
    }
    if (shell < 0) {
        tell(report, protocol::failed, errno);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(execution[1]);
    // The output pipes are the shell's alone: their end is the end of what writes to them.
    ::dup2(0, 1);
    ::dup2(0, 2);
    tell(report, protocol::started, shell);
    (void)!::write(go[1], "g", 1);
    ::close(go[1]);
    int why = 0;
    ssize_t got;
    do {
        got = ::read(execution[0], &why, sizeof why);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    if (got == sizeof why) {
        tell(report, protocol::failed, why);
        while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    // Whatever ends is reaped here: the shell, and what the script left, which comes here as its
    // parents end. The shell's end is told before it is reaped: should this process die in between
    // (the script's kill lands as its shell ends), the shell is still there for the keeper to reap.
    // This process ends once the shell has and nothing is left below it; should the keeper go
    // first (the script killed it), it ends everything below it, which has no other keeper now.
    bool told = false;
    for (;;) {
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno == EINTR)
                    continue;
                ::_exit(0); // nothing left below
            }
            if (info.si_pid == 0)
                break;
            if (info.si_pid == shell && !told) {
                tell(report, protocol::ended, waitStatus(info));
                told = true;
            }
            while (::waitpid(info.si_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // The keeper reads the report pipe until it ends: then the pipe has no reader.
        pollfd watched[2] = {{childEnded, POLLIN, 0}, {report, 0, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            ::_exit(0);
        if (watched[1].revents & (POLLERR | POLLHUP)) {
            endTree();
            ::_exit(0);
        }
        signalfd_siginfo ended;
        while (::read(childEnded, &ended, sizeof ended) > 0) {
        }
    }
}

// The run's keeper, its descriptors and place already taken.
[[noreturn]] void keep(long drainMs, char* script)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ignoreGroupSignals();
    ::fcntl(control, F_SETFD, FD_CLOEXEC);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, nullptr);
    const int childEnded = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    int report[2] = {-1, -1};
    if (childEnded < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        tell(control, protocol::failed, errno);
        ::_exit(0);
    }
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(control);
        ::close(childEnded);
        ::close(report[0]);
        parentOfShell(script, report[1]);
    }
    if (parent < 0) {
        tell(control, protocol::failed, errno);
        ::_exit(0);
    }
    ::close(report[1]);
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    ::dup2(0, 1);
    ::dup2(0, 2);

    pid_t shell = -1;
    bool parentGone = false;
    bool shellDone = false;
    std::int64_t deadline = 0;
    const auto shellEnded = [&](int status) {
        if (shellDone)
            return;
        shellDone = true;
        deadline = monotonicMs() + drainMs;
        tell(control, protocol::ended, status);
    };
    const auto readReports = [&] {
        protocol::Message message{};
        for (;;) {
            if (report[0] < 0)
                return;
            const ssize_t got = ::read(report[0], &message, sizeof message);
            if (got == sizeof message) {
                if (message.kind == protocol::started) {
                    shell = message.value;
                } else if (message.kind == protocol::failed) {
                    tell(control, protocol::failed, message.value);
                    shellDone = true;
                    deadline = monotonicMs();
                } else if (message.kind == protocol::ended) {
                    shellEnded(message.value);
                }
                continue;
            }
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(report[0]);
                report[0] = -1;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
    };

    for (;;) {
        readReports();
        bool childrenLeft = true;
        for (;;) {
            int status = 0;
            const pid_t reaped = ::waitpid(-1, &status, WNOHANG | WUNTRACED);
            if (reaped > 0) {
                if (WIFSTOPPED(status)) {
                    // The script stopped the shell's parent: it ends, and the shell comes here.
                    if (reaped == parent)
                        ::kill(parent, SIGKILL);
                    continue;
                }
                if (reaped == parent) {
                    parentGone = true;
                    // What it said before it went counts; the shell, if it still runs, is ours now.
                    readReports();
                } else if (reaped == shell) {
                    shellEnded(status);
                }
                continue;
            }
            childrenLeft = !(reaped < 0 && errno == ECHILD);
            break;
        }
        // Gone before it named a shell: nothing of the script can have started.
        if (parentGone && shell < 0 && !shellDone)
            shellEnded(SIGKILL);
        if (shellDone && (!childrenLeft || monotonicMs() >= deadline))
            break;
        pollfd watched[3] = {{control, POLLIN, 0}, {childEnded, POLLIN, 0}, {report[0], POLLIN, 0}};
        const int wait = shellDone ? int(std::max<std::int64_t>(0, deadline - monotonicMs())) : -1;
        if (::poll(watched, report[0] >= 0 ? 3 : 2, wait) < 0 && errno != EINTR)
            break;
        if (watched[0].revents & POLLIN) {
            protocol::Message message{};
            const ssize_t got = ::recv(control, &message, sizeof message, MSG_DONTWAIT);
            if (got == sizeof message && message.kind == protocol::ping)
                tell(control, protocol::alive, 0);
            else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
        } else if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            break;
        }
        if (watched[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(childEnded, &info, sizeof info) > 0) {
            }
        }
    }
    endTree();
    ::_exit(0);
}

// Makes the folder and the folders above it that are missing; what cannot be made stays so.
void makeFolders(char* path)
{
    if (::mkdir(path, 0777) == 0 || errno == EEXIST)
        return;
    for (char* slash = path + 1; *slash; ++slash) {
        if (*slash != '/')
            continue;
        *slash = '\0';
        (void)::mkdir(path, 0777);
        *slash = '/';
    }
    (void)::mkdir(path, 0777);
}

// The forked launcher becomes the run's keeper: the run's descriptors in place and nothing else,
// the run's own session, the widget's folder, the script's environment.
[[noreturn]] void becomeKeeper(const int (&descriptors)[protocol::requestDescriptors], long drainMs, char* strings, std::size_t size)
{
    ::dup2(descriptors[0], 1);
    ::dup2(descriptors[1], 2);
    ::dup2(descriptors[2], control); // over the request socket: the keeper has no say in other runs
    // Its first word: the runner knows the keeper by who sent it.
    tell(control, protocol::hello, 0);
    // The runner reads its side without blocking; the shell writes to this side as to any pipe.
    ::fcntl(1, F_SETFL, 0);
    ::fcntl(2, F_SETFL, 0);
    ::close_range(control + 1, ~0U, 0);
    ::fcntl(control, F_SETFD, FD_CLOEXEC);
    ::setsid();
    // The strings: folder, storage, script, then the environment, each ended by a NUL.
    char* fields[3] = {};
    std::size_t at = 0;
    for (char*& field : fields) {
        if (at >= size) {
            tell(control, protocol::failed, EINVAL);
            ::_exit(0);
        }
        field = strings + at;
        at += std::strlen(field) + 1;
    }
    std::size_t count = 0;
    for (std::size_t i = at; i < size; i += std::strlen(strings + i) + 1)
        ++count;
    char** environment = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (!environment) {
        tell(control, protocol::failed, ENOMEM);
        ::_exit(0);
    }
    for (std::size_t i = at, n = 0; i < size; i += std::strlen(strings + i) + 1)
        environment[n++] = strings + i;
    if (::chdir(fields[0]) != 0) {
        tell(control, protocol::failed, errno);
        ::_exit(0);
    }
    makeFolders(fields[1]);
    environ = environment;
    keep(drainMs, fields[2]);
}

// A keeper whose control socket the launcher holds until the keeper has ended.
struct Held {
    int pidfd;
    int control;
};

// The answer to a request, with the keeper's pidfd when there is one.
void answer(int requests, const protocol::Reply& reply, int pidfd)
{
    iovec data{const_cast<protocol::Reply*>(&reply), sizeof reply};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (pidfd >= 0) {
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &pidfd, sizeof(int));
    }
    while (::sendmsg(requests, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Takes requests until the runner closes the socket, and forks a keeper for each.
int launch()
{
    const int requests = protocol::requestDescriptor;
    ::fcntl(requests, F_SETFD, FD_CLOEXEC);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    static char packet[protocol::packetLimit + sizeof(protocol::Request)];
    std::vector<Held> held;
    std::vector<pollfd> watched;
    for (;;) {
        // A request, or a keeper's end: its control socket is let go.
        watched.assign(1, pollfd{requests, POLLIN, 0});
        for (const Held& keeper : held)
            watched.push_back({keeper.pidfd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            return 0;
        for (std::size_t i = watched.size(); i-- > 1;) {
            if (watched[i].revents == 0)
                continue;
            ::close(held[i - 1].pidfd);
            ::close(held[i - 1].control);
            held.erase(held.begin() + std::ptrdiff_t(i - 1));
        }
        if (watched[0].revents == 0)
            continue;
        auto message = packets::receive(requests, packet, sizeof packet);
        if (message.size < 0 && errno == EAGAIN)
            continue;
        if (message.size <= 0)
            return 0;
        const ssize_t got = message.size;
        const std::size_t count = message.count;
        auto& received = message.descriptors;
        protocol::Request request{};
        protocol::Reply reply{0, -EINVAL};
        int pidfd = -1;
        char* strings = nullptr;
        std::size_t size = 0;
        void* mapped = MAP_FAILED;
        struct stat file {};
        if (std::size_t(got) >= sizeof request && count >= protocol::requestDescriptors && !message.truncated) {
            std::memcpy(&request, packet, sizeof request);
            reply.sequence = request.sequence;
            if (count == protocol::requestDescriptors) {
                strings = packet + sizeof request;
                size = std::size_t(got) - sizeof request;
            } else if (::fstat(received[protocol::requestDescriptors], &file) == 0 && file.st_size > 0) {
                size = std::size_t(file.st_size);
                mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, received[protocol::requestDescriptors], 0);
                if (mapped != MAP_FAILED)
                    strings = static_cast<char*>(mapped);
            }
            // Every string ends with a NUL, so none runs past the end.
            if (strings && (size == 0 || strings[size - 1] != '\0'))
                strings = nullptr;
        }
        if (strings && request.drainMs >= 0) {
            // A child of the runner's process, not of this one: the runner reaps it. A plain clone,
            // not fork(): the keeper calls nothing of libc that needs its own thread id (raise,
            // abort), and its own fork() sets that right for the shell's side.
            // The runner acts on the keeper's pidfd, which goes with the answer: without one
            // (a kernel without pidfds) there is no keeper.
            const long pid = ::syscall(SYS_clone, CLONE_PARENT | CLONE_PIDFD | SIGCHLD, nullptr, &pidfd, nullptr, nullptr);
            if (pid == 0) {
                const int run[protocol::requestDescriptors] = {received[0], received[1], received[2]};
                becomeKeeper(run, request.drainMs, strings, size);
            }
            reply.pid = pid > 0 ? std::int32_t(pid) : -errno;
            if (pid > 0) {
                ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
                held.push_back({pidfd, std::exchange(received[2], -1)});
            }
        }
        if (mapped != MAP_FAILED)
            ::munmap(mapped, size);
        for (const int fd : received)
            if (fd >= 0)
                ::close(fd);
        answer(requests, reply, reply.pid > 0 ? pidfd : -1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], protocol::version) != 0 || std::strcmp(argv[2], protocol::launcherMode) != 0)
        return protocol::wrongBuild;
    return launch();
}

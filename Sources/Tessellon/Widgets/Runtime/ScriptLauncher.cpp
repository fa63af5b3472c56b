// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptLauncher.h"

#include "TessellonCore/Descriptors.h"
#include "TessellonCore/Modules.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::widgets::scripts {

namespace {

using core::closeFD;

// Moves a descriptor that placing the launcher's descriptors could overwrite before it is placed
// itself, or that would be placed onto itself: 0 to 2 go to /dev/null and the request socket to
// 3, so only those up to it are at risk.
void lift(int& fd)
{
    if (fd < 0 || fd > keeper::requestDescriptor)
        return;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (high >= 0) {
        ::close(fd);
        fd = high;
    }
}

// The keeper program: beside the executable in a build, else in the library folder of an
// installed tree. Empty, and what was looked for in `problem`, when neither holds it.
std::filesystem::path keeperProgram(std::string& problem)
{
    static const std::pair<std::filesystem::path, std::string> found = [] {
        const auto folder = core::executableFolder();
        const std::filesystem::path places[] = {folder / TESSELLON_KEEPER_NAME, folder / TESSELLON_KEEPER_INSTALLED};
        std::string looked;
        for (const auto& place : places) {
            if (::access(place.c_str(), X_OK) == 0)
                return std::pair{place.lexically_normal(), std::string()};
            looked += (looked.empty() ? "" : " nor ") + place.lexically_normal().string();
        }
        return std::pair{std::filesystem::path(), "the script keeper is missing: there is no " + looked};
    }();
    problem = found.second;
    return found.first;
}

} // namespace

// The request's strings: the widget's folder, its storage folder, the script, then this
// process's environment with the given variables laid over it, as "NAME=value" entries; each
// ended by a NUL.
std::string requestStrings(const std::filesystem::path& folder, const std::filesystem::path& storage, const std::filesystem::path& script,
                           const std::map<std::string, std::string, std::less<>>& overrides)
{
    std::string text;
    text.reserve(8192);
    for (const auto* part : {&folder, &storage, &script})
        text.append(part->native()).push_back('\0');
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        const auto equals = variable.find('=');
        if (equals != std::string_view::npos && overrides.find(variable.substr(0, equals)) != overrides.end())
            continue;
        text.append(variable).push_back('\0');
    }
    for (const auto& [name, value] : overrides)
        text.append(name).append("=").append(value).push_back('\0');
    return text;
}

Launcher::~Launcher()
{
    end();
    bury(takeGone());
}

Outcome Launcher::request(const Plan& plan, bool quick)
{
    std::string_view text = plan.strings;
    if (m_socket < 0 || (quick && text.size() > keeper::packetLimit))
        return NoLauncher{};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int control[2] = {-1, -1};
    int strings = -1;
    auto closeAll = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &control[0], &control[1], &strings})
            closeFD(*fd);
    };
    // The keeper's words come with who sent them, as the kernel tells it.
    const int passCredentials = 1;
    if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0
        || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, control) != 0
        || ::setsockopt(control[0], SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials) != 0) {
        const std::string why = std::strerror(errno);
        closeAll();
        return quick ? Outcome(NoLauncher{}) : Outcome(why);
    }
    const keeper::Request request{++m_sequence, std::int32_t(std::clamp<std::int64_t>(plan.drain.count(), 0, 600000))};
    if (text.size() > keeper::packetLimit) {
        // Too long for a packet: the strings go in a memory file.
        strings = ::memfd_create("tessellon-script-run", MFD_CLOEXEC);
        std::size_t written = 0;
        while (strings >= 0 && written < text.size()) {
            const ssize_t n = ::write(strings, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                closeFD(strings);
                break;
            }
            written += std::size_t(n);
        }
        if (strings < 0) {
            const std::string why = std::strerror(errno);
            closeAll();
            return why;
        }
        text = {};
    }
    if (send(request, text, {out[1], err[1], control[1], strings}) < 0) {
        const int why = errno;
        closeAll();
        // Gone since the last run, or taking no more: a new one takes the request.
        if (!quick && (why == EPIPE || why == ECONNRESET || why == EAGAIN))
            m_gone = detach();
        if (quick || why == EPIPE || why == ECONNRESET || why == EAGAIN)
            return NoLauncher{};
        return std::string(std::strerror(why));
    }
    for (int* fd : {&out[1], &err[1], &control[1], &strings})
        closeFD(*fd);
    return Requested{m_pid, request.sequence, out[0], err[0], control[0]};
}

std::vector<Answer> Launcher::replies(bool keep)
{
    std::vector<Answer> answers;
    bool closed = false;
    while (m_socket >= 0) {
        keeper::Reply reply{};
        auto received = packets::receive(m_socket, &reply, sizeof reply);
        if (received.size < 0) {
            closed = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        // Every descriptor that came is taken; only a lone one with an answer is its pidfd.
        if (received.size != sizeof reply || received.truncated || received.extra || received.count > 1) {
            received.closeDescriptors();
            closed = true;
            break;
        }
        answers.push_back({reply.sequence, reply.pid, received.count == 1 ? received.descriptors[0] : -1});
    }
    if (closed && !keep)
        m_gone = detach();
    return answers;
}

void Launcher::drop(pid_t launcher)
{
    if (launcher > 0 && launcher == m_pid)
        m_gone = detach();
}

pid_t Launcher::detach()
{
    closeSocket();
    return std::exchange(m_pid, -1);
}

bool Launcher::bury(pid_t launcher)
{
    if (launcher <= 0)
        return false;
    ::kill(launcher, SIGKILL);
    int status = 0;
    while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == keeper::wrongBuild;
}

void Launcher::adopt(Spawned spawned)
{
    m_pid = spawned.pid;
    m_socket = spawned.socket;
}

std::variant<Launcher::Spawned, std::string> Launcher::spawn(const std::filesystem::path& given)
{
    std::string problem;
    const auto program = given.empty() ? keeperProgram(problem) : given;
    if (program.empty())
        return problem;
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return std::string(std::strerror(errno));
    lift(pair[1]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, "/");
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], keeper::requestDescriptor);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, keeper::requestDescriptor + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own: no terminal's signals reach it.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string programPath = program.string();
    std::string version = keeper::version;
    std::string mode = keeper::launcherMode;
    char* argv[] = {programPath.data(), version.data(), mode.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    closeFD(pair[1]);
    if (failure != 0) {
        closeFD(pair[0]);
        return std::string(std::strerror(failure));
    }
    return Spawned{pid, pair[0]};
}

int Launcher::send(const keeper::Request& request, std::string_view text, std::array<int, 4> descriptors) const
{
    const std::size_t count = descriptors[3] >= 0 ? 4 : 3;
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * 4)] = {};
    iovec parts[2] = {{const_cast<keeper::Request*>(&request), sizeof request}, {const_cast<char*>(text.data()), text.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = text.empty() ? 1 : 2;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * count);
    std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * count);
    ssize_t n;
    do {
        n = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : 0;
}

void Launcher::closeSocket()
{
    if (m_socket >= 0 && m_epoll >= 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_socket, nullptr);
    closeFD(m_socket);
}

} // namespace tessellon::widgets::scripts

// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "Tessellon/Widgets/Runtime/Processes.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/Modules.h"
#include "TessellonCore/NumberText.h"

#include <QPromise>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringList>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::widgets {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t errorCharacters = 500;
constexpr std::string_view reservedNames[] = {"TESSELLON_DATA", "TESSELLON_DATA_FILE", "TESSELLON_STORAGE", "TESSELLON_TMP"};
// The kernel refuses a single variable over 128 KiB and all of them over a quarter of the stack
// (2 MiB by default): the script would not start at all. Larger values reach it in the data file.
constexpr std::size_t dataTextLimit = 64 * 1024;
constexpr std::size_t variableLimit = 32 * 1024;
constexpr std::size_t variablesLimit = 512 * 1024;

std::string decoded(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::string lastCharacters(const std::string& text, std::size_t count)
{
    const auto bounds = core::Graphemes::boundaries(text);
    const std::size_t characters = bounds.size() - 1;
    if (characters <= count)
        return text;
    return text.substr(bounds[characters - count]);
}

// Reads what the descriptor holds now, at most `most` bytes (the rest comes at the next turn of
// the event loop, so a flood never holds the thread). False at end of file or on an error.
bool drain(int fd, std::string& into, std::size_t most = std::string::npos)
{
    std::array<char, 65536> buffer;
    for (std::size_t read = 0; read < most;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            read += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

constexpr std::size_t readPerTurn = 256 * 1024;
// How long the output of a run that does not stream waits in its pipes before they are watched.
constexpr std::chrono::milliseconds unwatchedOutput{20};

// Standard output within its cap: the start, and once past the cap, a window of the last bytes.
class OutputKeeper {
public:
    explicit OutputKeeper(const ScriptRunner::Limits& limits)
        : m_output(limits.output)
        , m_answer(limits.answer)
        , m_head(limits.output > limits.answer ? limits.output - limits.answer : 0)
    {
    }

    // Keeps the chunk; returns the part that went to the start (what is passed on as it comes).
    std::string take(std::string chunk)
    {
        if (chunk.empty())
            return {};
        if (!m_cut && m_start.size() + chunk.size() <= m_output) {
            m_start += chunk;
            return chunk;
        }
        std::string passed;
        if (!m_cut) {
            m_cut = true;
            // The start stops at its own share; the rest of what it held begins the window.
            std::string all = std::move(m_start) + chunk;
            const std::size_t before = all.size() - chunk.size();
            m_start = all.substr(0, m_head);
            if (m_head > before)
                passed = all.substr(before, m_head - before);
            m_window = all.substr(m_head);
            m_windowAtLine = m_start.empty() || m_start.back() == '\n';
        } else {
            m_window += chunk;
        }
        if (m_window.size() > m_answer) {
            const std::size_t dropped = m_window.size() - m_answer;
            m_windowAtLine = m_window[dropped - 1] == '\n';
            m_window.erase(0, dropped);
        }
        return passed;
    }

    bool wasCut() const { return m_cut; }

    // The start, and after a cut a line break and the window from its first whole line.
    std::string output() &&
    {
        if (!m_cut)
            return std::move(m_start);
        std::size_t from = 0;
        if (!m_windowAtLine) {
            const auto line = m_window.find('\n');
            from = line == std::string::npos ? m_window.size() : line + 1;
        }
        return std::move(m_start) + "\n" + m_window.substr(from);
    }

private:
    std::size_t m_output;
    std::size_t m_answer;
    std::size_t m_head;
    std::string m_start;
    std::string m_window;
    bool m_windowAtLine = true;
    bool m_cut = false;
};

void closeFD(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Takes every packet waiting on a socket, each a `Packet`, without waiting, and gives each to
// `take`, sixteen to a call: one call when fewer wait, not a second that only finds none. True
// once the peer has closed its side (a packet of another size, an empty one at its end) or the
// socket failed; false once none is left.
template <typename Packet, typename Take>
bool takePackets(int fd, const Take& take)
{
    std::array<Packet, 16> packets{};
    std::array<iovec, 16> parts{};
    std::array<mmsghdr, 16> headers{};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        parts[i] = {&packets[i], sizeof(Packet)};
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        const int got = ::recvmmsg(fd, headers.data(), unsigned(headers.size()), MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        for (std::size_t i = 0; i < std::size_t(got); ++i) {
            if (headers[i].msg_len != sizeof(Packet))
                return true;
            take(packets[i]);
        }
        if (std::size_t(got) < headers.size())
            return false;
    }
}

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

// A run whose keeper the launcher was asked for: the run's side of its pipes and control socket,
// and the request's number, which the launcher's answer (the keeper's id) carries.
struct Requested {
    pid_t launcher = -1; // the launcher asked
    std::uint32_t sequence = 0;
    int output = -1;
    int error = -1;
    int control = -1; // closing it ends the run: the keeper kills what is left
};
// No launcher took the request: none runs, or the one that ran has gone.
struct NoLauncher {
};
using Outcome = std::variant<Requested, std::string, NoLauncher>;

// What starting a run needs, made on the runner's thread (the environment is read there).
struct Plan {
    std::string strings; // what the launcher is told: see keeper::Request
    std::chrono::milliseconds drain{0};
};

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

constexpr std::string_view otherBuild = "the script keeper is from another build of Tessellon";
constexpr std::string_view strangeKeeper = "the script launcher named a process that is not the run's keeper";

// The launcher: the keeper program, started once with posix_spawn (on the runner's thread, so the
// application's memory is never copied and no other thread waits), which forks itself into each
// run's keeper, a child of this process. It sees nothing of the application but its request
// socket, and ends when that closes. One that has gone is started again at the next run; one that
// does not answer in time is killed (see the worker).
class Launcher {
public:
    Launcher() = default;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;
    ~Launcher()
    {
        end();
        bury(takeGone());
    }

    // The request socket, to watch for the launcher's end and its answers; -1 while there is none.
    int socket() const { return m_socket; }
    pid_t pid() const { return m_pid; }
    // The epoll set the socket is put in: it is taken out before it is closed.
    void watchedBy(int epoll) { m_epoll = epoll; }

    // Asks the launcher for the run's keeper, with the run's descriptors, in the widget's folder,
    // with the script's environment; the keeper makes the widget's storage folder. Does not wait:
    // the answer comes with replies(). The error's text when the request could not be made;
    // NoLauncher when there is no launcher, or it has gone (then takeGone() names it). With
    // `quick`, as the main thread asks, nothing is done that takes a moment (no memory file is
    // written) and every failure is NoLauncher: the request is made again off that thread.
    Outcome request(const Plan& plan, bool quick = false)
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
        if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0
            || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, control) != 0) {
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

    // The answers that came, without waiting. Should the launcher have ended, the socket is
    // closed and takeGone() names it; with `keep`, as the owner's thread asks, it is left to the
    // runner's thread, which hears the end too.
    std::vector<keeper::Reply> replies(bool keep = false)
    {
        std::vector<keeper::Reply> answers;
        if (m_socket >= 0 && takePackets<keeper::Reply>(m_socket, [&](const keeper::Reply& reply) { answers.push_back(reply); })
            && !keep)
            m_gone = detach();
        return answers;
    }

    // Takes off the launcher, should it be that one: it is buried as one that has gone.
    void drop(pid_t launcher)
    {
        if (launcher > 0 && launcher == m_pid)
            m_gone = detach();
    }

    // The launcher that has gone, to bury(); -1 when none has.
    pid_t takeGone() { return std::exchange(m_gone, -1); }

    // Closes the request socket and ends the launcher; it is reaped here.
    void end() { bury(detach()); }

    // Closes the request socket; the launcher's id, for bury().
    pid_t detach()
    {
        closeSocket();
        return std::exchange(m_pid, -1);
    }

    // Ends and reaps a launcher taken off with detach() or takeGone(); whether it had refused to
    // serve this build. Takes a moment: not under the worker's lock.
    static bool bury(pid_t launcher)
    {
        if (launcher <= 0)
            return false;
        ::kill(launcher, SIGKILL);
        int status = 0;
        while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == keeper::wrongBuild;
    }

    struct Spawned {
        pid_t pid;
        int socket;
    };

    // Takes on a launcher made with spawn().
    void adopt(Spawned spawned)
    {
        m_pid = spawned.pid;
        m_socket = spawned.socket;
    }

    // Starts a launcher. Takes a moment: not under the worker's lock.
    static std::variant<Spawned, std::string> spawn(const std::filesystem::path& given)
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

private:

    // The request with its descriptors (the memory file last, when there is one).
    int send(const keeper::Request& request, std::string_view text, std::array<int, 4> descriptors) const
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

    void closeSocket()
    {
        if (m_socket >= 0 && m_epoll >= 0)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_socket, nullptr);
        closeFD(m_socket);
    }

    pid_t m_pid = -1;
    pid_t m_gone = -1; // taken off, not yet buried
    int m_socket = -1;
    int m_epoll = -1;
    std::uint32_t m_sequence = 0;
};

// Ends a run from outside, its keeper killed, held or not answering: every process of the keeper's
// session and every process below any of them or the keeper, also one that left the session, then
// the keeper. Each is stopped as it is found and none is killed before all are found: a killed
// process's children would go to init, where nothing names them as the run's any more. The
// keeper's id still names its session: it is this process's child, not reaped. Reads every
// process's line in /proc a few times: on the runner's thread, or at quit.
void endRunTree(pid_t keeper)
{
    ::kill(keeper, SIGSTOP);
    std::unordered_set<pid_t> stopped;
    for (int round = 0; round < 1000; ++round) {
        const auto table = processes::all();
        std::unordered_set<pid_t> tree{keeper};
        for (const auto& process : table)
            if (process.session == keeper)
                tree.insert(process.pid);
        for (bool grown = true; grown;) {
            grown = false;
            for (const auto& process : table)
                if (tree.count(process.parent) && tree.insert(process.pid).second)
                    grown = true;
        }
        bool found = false;
        for (const pid_t pid : tree) {
            if (pid != keeper && stopped.insert(pid).second) {
                ::kill(pid, SIGSTOP);
                found = true;
            }
        }
        if (!found)
            break;
    }
    for (const pid_t pid : stopped)
        ::kill(pid, SIGKILL);
    ::kill(keeper, SIGKILL);
}

QFuture<ScriptRunner::Result> finishedWith(ScriptRunner::Result result)
{
    QPromise<ScriptRunner::Result> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}

} // namespace


// A run's promise and output handler, on the thread that owns the runner.
struct ScriptRunner::Pending {
    QPromise<Result> promise;
    OutputHandler onOutput;
};

namespace {

// What the runner's thread of its own hands the owner's: output to pass on, or the result.
struct Delivery {
    std::uint64_t run = 0;
    std::string text;
    std::optional<ScriptResult> result;
};

} // namespace

// The runner's thread of its own. It follows each run's pipes, its keeper's word and end and its
// deadlines in one epoll set with one timer, and hands the owner's thread the output to pass on
// and the result, so that thread never waits for a program to start or a kill to land. The
// owner's thread asks the launcher for a run's keeper itself while that takes no moment (see
// start()); else this thread does, and starts the launcher when there is none. It sleeps while
// nothing happens: the timer is set only while a run has a deadline.
//
// A run that does not stream, the usual watch, is followed by the owner's thread until it ends or
// has a deadline (see followHere()): its keeper's end wakes that thread, which takes the result
// itself, so a short run wakes it once and this thread not at all. Whatever would have it wait (a
// keeper that is not reaped at once or did not end its run itself, pipes that something outside
// the run still holds, a deadline) hands the run to this thread as it stands.
class ScriptRunner::Worker {
public:
    explicit Worker(ScriptRunner& owner)
        : m_owner(&owner)
        , m_keeper(owner.m_keeper)
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
        , m_thread([this] {
            m_launcher.watchedBy(m_epoll);
            add(m_wake, EPOLLIN, &m_wakeWatch);
            add(m_timer, EPOLLIN, &m_timerWatch);
            loop();
        })
    {
    }
    ~Worker()
    {
        stop(std::chrono::milliseconds(0));
        m_hereNotifier.reset();
        closeFD(m_hereEpoll);
        closeFD(m_hereTimer);
        closeFD(m_epoll);
        closeFD(m_timer);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the run. While a launcher runs and nothing is queued, the calling thread asks it
    // itself and puts the run's descriptors and first deadline in this thread's set and timer,
    // so this thread is not woken until the run has news; else the run is queued for this thread.
    void start(std::uint64_t id, Plan plan, const Limits& limits, bool streams)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_stop && m_jobs.empty()) {
                auto outcome = m_launcher.request(plan, true);
                if (const auto* requested = std::get_if<Requested>(&outcome)) {
                    auto run = made(id, *requested, limits, streams);
                    if (!streams && hereSet()) {
                        followHere(std::move(run));
                        return;
                    }
                    watchIn(*run);
                    armBy(firstDeadline(*run));
                    m_handed.push_back(std::move(run));
                    return;
                }
            }
            m_jobs.push_back(Job{id, std::move(plan), limits, streams});
        }
        wake();
    }

    // Ends every run as ScriptRunner::stop() says, hands over every result and ends the thread.
    void stop(std::chrono::milliseconds deadline)
    {
        if (!m_thread.joinable())
            return;
        while (!m_here.empty()) {
            handOver(std::move(m_here.back()));
            m_here.pop_back();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_stop = deadline;
        }
        wake();
        m_thread.join();
        closeFD(m_wake);
    }

    std::vector<Delivery> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_delivered, {});
    }

    std::vector<int> groups() const
    {
        const std::lock_guard lock(m_mutex);
        return m_groups;
    }

private:
    struct Job {
        std::uint64_t id = 0;
        Plan plan;
        Limits limits;
        bool streams = false;
    };

    // What the runner waits for from a keeper, past which it ends the run itself: the shell's end
    // once its output closed (then it asks), an answer, the keeper's end.
    enum class Awaiting { nothing, quiet, answer, end };

    // What a descriptor in the thread's epoll set is: the data of its entry.
    enum class Role { output, error, end, control, wake, timer, launcher };
    struct Run;
    struct Watch {
        Run* run;
        Role role;
    };

    struct Run {
        Run(std::uint64_t run, const Limits& given, bool streaming)
            : id(run)
            , limits(given)
            , streams(streaming)
            , kept(given)
            , decoder(QStringDecoder::Utf8)
        {
        }
        std::uint64_t id;
        Limits limits;
        bool streams; // its output is passed on as it comes
        OutputKeeper kept;
        QStringDecoder decoder;
        std::string errors;
        std::string failure; // why the shell did not start
        pid_t launcher = -1;        // the launcher its keeper was asked of
        std::uint32_t sequence = 0; // of its request to the launcher
        pid_t pid = -1;             // its keeper's, once the launcher or the keeper said it
        pid_t toldPid = -1;         // the id the keeper's words carry
        int pidfd = -1;             // opened when the keeper's end is waited for
        int output = -1;
        int error = -1;
        int control = -1;
        int shellStatus = 0;
        bool pipesWatched = false;
        bool hungUp = false; // the keeper's side of the control socket closed
        // Its entries in the epoll set: what each descriptor is, and whether it is in the set.
        Watch watches[4] = {{this, Role::output}, {this, Role::error}, {this, Role::end}, {this, Role::control}};
        int epoll = -1; // the set its descriptors are in
        bool outputIn = false;
        bool errorIn = false;
        bool endIn = false;
        int controlEvents = -1; // -1: not in the set

        bool shellEnded = false;
        bool shellSeen = false;
        bool answered = false;
        bool overdue = false;
        bool gaveUp = false;
        bool reaped = false;
        bool exited = false; // seen to have ended by itself: reapable without another look
        bool done = false;
        Awaiting awaiting = Awaiting::nothing;
        Clock::time_point answerBy;
        Clock::time_point overdueAt;
        std::optional<Clock::time_point> pidBy;       // for the launcher's answer or the keeper's word
        std::optional<Clock::time_point> watchPipesAt; // a run that does not stream
        std::optional<Clock::time_point> graceEnds; // after the watchdog's SIGTERM
        std::optional<Clock::time_point> drainEnds; // after the keeper's end, for the pipes

        // Takes the descriptor out of the set, then closes it. Closing alone would leave it there
        // while a process being started elsewhere in the application still holds a copy.
        void close(int& fd)
        {
            if (fd < 0)
                return;
            const bool in = (&fd == &output && outputIn) || (&fd == &error && errorIn) || (&fd == &pidfd && endIn)
                || (&fd == &control && controlEvents >= 0);
            if (in)
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
            closeFD(fd);
        }
    };

    void wake() const
    {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void deliver(Delivery delivery)
    {
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = m_delivered.empty();
            m_delivered.push_back(std::move(delivery));
        }
        // The owner's thread, finishing a run itself, hands the results over at the end of its turn.
        if (first && std::this_thread::get_id() != m_ownerThread)
            QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->deliver(); }, Qt::QueuedConnection);
    }

    void loop()
    {
        ::pthread_setname_np(::pthread_self(), "script runs");
        for (;;) {
            std::deque<Job> jobs;
            std::optional<std::chrono::milliseconds> stopping;
            {
                const std::lock_guard lock(m_mutex);
                jobs.swap(m_jobs);
                stopping = m_stop;
                takeHanded();
            }
            if (stopping) {
                for (const auto& job : jobs)
                    deliver({job.id, {}, Result{-1, {}, std::string(stoppedText)}});
                endAll(*stopping);
                return;
            }
            for (auto& job : jobs)
                begin(std::move(job));
            turn();
        }
    }

    void begin(Job job)
    {
        Outcome outcome = NoLauncher{};
        for (int attempt = 0; attempt < 2 && std::holds_alternative<NoLauncher>(outcome); ++attempt) {
            pid_t gone = -1;
            {
                const std::lock_guard lock(m_mutex);
                outcome = m_launcher.request(job.plan);
                gone = m_launcher.takeGone();
            }
            if (Launcher::bury(gone)) {
                outcome = std::string(otherBuild);
                break;
            }
            if (!std::holds_alternative<NoLauncher>(outcome))
                break;
            // Started off the lock: the owner's thread may take it meanwhile.
            auto spawned = Launcher::spawn(m_keeper);
            if (auto* failure = std::get_if<std::string>(&spawned)) {
                outcome = std::move(*failure);
                break;
            }
            const std::lock_guard lock(m_mutex);
            m_launcher.adopt(std::get<Launcher::Spawned>(spawned));
        }
        if (std::holds_alternative<NoLauncher>(outcome))
            outcome = std::string("the script launcher takes no requests");
        if (auto* failure = std::get_if<std::string>(&outcome)) {
            deliver({job.id, {}, Result{-1, {}, std::move(*failure)}});
            return;
        }
        m_runs.push_back(made(job.id, std::get<Requested>(outcome), job.limits, job.streams));
    }

    static std::unique_ptr<Run> made(std::uint64_t id, const Requested& requested, const Limits& limits, bool streams)
    {
        auto run = std::make_unique<Run>(id, limits, streams);
        run->launcher = requested.launcher;
        run->sequence = requested.sequence;
        run->output = requested.output;
        run->error = requested.error;
        run->control = requested.control;
        const auto now = Clock::now();
        run->overdueAt = now + limits.watchdog;
        run->pidBy = now + limits.reply;
        // Output that is not passed on as it comes waits in the pipes a moment, so a short run
        // wakes this thread once, at its keeper's end: the pipes hold what it wrote by then.
        run->pipesWatched = streams;
        if (!streams)
            run->watchPipesAt = now + unwatchedOutput;
        return run;
    }

    // The earliest of the run's deadlines.
    static std::optional<Clock::time_point> firstDeadline(const Run& run)
    {
        std::optional<Clock::time_point> next;
        const auto due = [&](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
        if (!run.overdue && !run.reaped && !run.shellSeen)
            due(run.overdueAt);
        if (run.graceEnds)
            due(*run.graceEnds);
        if (run.awaiting != Awaiting::nothing)
            due(run.answerBy);
        if (run.drainEnds)
            due(*run.drainEnds);
        if (run.pidBy)
            due(*run.pidBy);
        if (run.watchPipesAt)
            due(*run.watchPipesAt);
        return next;
    }

    // Sets the timer to go off by then, at the latest. Under the lock.
    void armBy(std::optional<Clock::time_point> at)
    {
        if (at && *at < m_armed)
            arm(*at);
    }

    // Sets the timer to go off then; never, without a time. Under the lock.
    void arm(std::optional<Clock::time_point> at)
    {
        setTimer(m_timer, at);
        m_armed = at.value_or(Clock::time_point::max());
    }

    // Sets a timer of the steady clock to go off then; never, without a time.
    static void setTimer(int timer, std::optional<Clock::time_point> at)
    {
        itimerspec when{};
        if (at) {
            const auto since = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count());
            when.it_value.tv_sec = since / 1000000000;
            when.it_value.tv_nsec = since % 1000000000;
        }
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // The earliest deadline of any of the runs.
    static std::optional<Clock::time_point> firstDeadline(const std::vector<std::unique_ptr<Run>>& runs)
    {
        std::optional<Clock::time_point> next;
        for (const auto& run : runs) {
            const auto due = firstDeadline(*run);
            if (due && (!next || *due < *next))
                next = due;
        }
        return next;
    }

    void add(int fd, std::uint32_t events, Watch* watch) const
    {
        epoll_event entry{};
        entry.events = events;
        entry.data.ptr = watch;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &entry);
    }

    // Puts the run's descriptors in the set as its state asks: the control socket always (for its
    // end, and for an answer when one is awaited), the pipes once watched, the keeper's pidfd once
    // opened. A descriptor leaves the set as it is closed.
    void watchIn(Run& run) const
    {
        run.epoll = m_epoll;
        if (run.pipesWatched && run.output >= 0 && !run.outputIn) {
            add(run.output, EPOLLIN, &run.watches[0]);
            run.outputIn = true;
        }
        if (run.pipesWatched && run.error >= 0 && !run.errorIn) {
            add(run.error, EPOLLIN, &run.watches[1]);
            run.errorIn = true;
        }
        // A known keeper's end is watched as such: the launcher's copy of its control socket,
        // held until then, holds back the socket's close while the launcher is held.
        if (run.pid > 0 && !run.reaped)
            watchEnd(run);
        if (run.pidfd >= 0 && !run.endIn && !run.reaped) {
            add(run.pidfd, EPOLLIN, &run.watches[2]);
            run.endIn = true;
        }
        if (run.control >= 0) {
            // The keeper's words too while its id is not known: each names it, so its end can be
            // watched even while a held launcher neither answers nor lets the socket close.
            const int events = run.awaiting == Awaiting::answer || run.pid < 0 ? int(EPOLLIN) : 0;
            if (run.controlEvents < 0) {
                add(run.control, std::uint32_t(events), &run.watches[3]);
            } else if (run.controlEvents != events) {
                epoll_event entry{};
                entry.events = std::uint32_t(events);
                entry.data.ptr = &run.watches[3];
                ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, run.control, &entry);
            }
            run.controlEvents = events;
        }
    }

    // Takes the id as the run's keeper once it is sure to name one: a child of this process not
    // yet reaped (so no other process can have its id) and not a launcher. False for any other id,
    // which is never signalled.
    bool known(Run& run, pid_t pid)
    {
        if (run.pid > 0 || pid <= 0)
            return false;
        siginfo_t info{};
        if (pid == run.launcher || ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return false;
        const std::lock_guard lock(m_mutex);
        if (pid == m_launcher.pid())
            return false;
        run.pid = pid;
        run.pidBy.reset();
        m_groups.push_back(pid);
        return true;
    }

    // Takes the launcher's answers that came (when a run waits for one, or `always`): each names
    // its run's keeper, or says why there is none. A launcher that has gone is reaped; one of
    // another build refuses at once, and the runs waiting on it fail.
    void answers(bool always = false)
    {
        if (!always && std::none_of(m_runs.begin(), m_runs.end(), [](const auto& run) { return run->pid < 0; }))
            return;
        std::vector<std::pair<Run*, std::int32_t>> claimed;
        pid_t gone = -1;
        {
            const std::lock_guard lock(m_mutex);
            keepAnswers(m_launcher.replies());
            gone = m_launcher.takeGone();
            claim(m_runs, claimed);
        }
        const bool refused = Launcher::bury(gone);
        takeAnswers(claimed);
        if (refused)
            for (const auto& run : m_runs)
                if (run->pid < 0 && !run->done)
                    noKeeper(*run, std::string(otherBuild));
    }

    // Keeps the launcher's answers, whichever thread read them, for the run each is for. One
    // for a run that learned its keeper otherwise is never asked for: only the newest are kept.
    // Under the lock.
    void keepAnswers(const std::vector<keeper::Reply>& replies)
    {
        for (const auto& reply : replies)
            m_answers.insert_or_assign(reply.sequence, reply.pid);
        while (m_answers.size() > 1024)
            m_answers.erase(m_answers.begin());
    }

    // The answers for those of the runs that wait for one, taken. Under the lock.
    void claim(const std::vector<std::unique_ptr<Run>>& runs, std::vector<std::pair<Run*, std::int32_t>>& claimed)
    {
        for (const auto& run : runs) {
            if (run->pid > 0 || run->done)
                continue;
            if (const auto found = m_answers.find(run->sequence); found != m_answers.end()) {
                claimed.emplace_back(run.get(), found->second);
                m_answers.erase(found);
            }
        }
    }

    // Each run's keeper, or why it has none.
    void takeAnswers(const std::vector<std::pair<Run*, std::int32_t>>& claimed)
    {
        for (const auto& [run, pid] : claimed) {
            if (pid <= 0) {
                noKeeper(*run, std::strerror(-pid));
            } else if (!known(*run, pid)) {
                // A launcher that names another process is not asked again.
                {
                    const std::lock_guard lock(m_mutex);
                    m_launcher.drop(run->launcher);
                }
                wake();
                noKeeper(*run, std::string(strangeKeeper));
            }
        }
    }

    // A run that has no keeper: it fails with the reason.
    void noKeeper(Run& run, std::string why)
    {
        run.failure = std::move(why);
        run.close(run.control); // a keeper made after all ends at once
        run.reaped = true;    // nothing of ours to reap
        run.awaiting = Awaiting::nothing;
        finish(run);
    }

    // The owner's thread's own set: its runs' control sockets and a timer for the first deadline,
    // behind one notifier. Made at the first run that can be followed there; false when it cannot
    // be made.
    bool hereSet()
    {
        if (m_hereNotifier)
            return true;
        m_hereEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_hereTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        epoll_event entry{};
        entry.events = EPOLLIN;
        entry.data.ptr = &m_timerWatch;
        if (m_hereEpoll < 0 || m_hereTimer < 0 || ::epoll_ctl(m_hereEpoll, EPOLL_CTL_ADD, m_hereTimer, &entry) != 0) {
            closeFD(m_hereEpoll);
            closeFD(m_hereTimer);
            return false;
        }
        m_hereNotifier = std::make_unique<QSocketNotifier>(m_hereEpoll, QSocketNotifier::Read);
        QObject::connect(m_hereNotifier.get(), &QSocketNotifier::activated, m_owner, [this] { hereTurn(); });
        return true;
    }

    // Follows the run on the owner's thread: only its keeper's end is watched (the socket's hang
    // up), and its first deadline hands it to this thread.
    void followHere(std::unique_ptr<Run> run)
    {
        run->epoll = m_hereEpoll;
        epoll_event entry{};
        entry.data.ptr = &run->watches[3];
        if (::epoll_ctl(m_hereEpoll, EPOLL_CTL_ADD, run->control, &entry) == 0)
            run->controlEvents = 0;
        m_here.push_back(std::move(run));
        armHere();
    }

    // The owner's thread's timer, for the first deadline of its runs; off without one.
    void armHere()
    {
        const auto next = firstDeadline(m_here);
        const auto at = next.value_or(Clock::time_point::max());
        if (at == m_hereArmed)
            return;
        setTimer(m_hereTimer, next);
        m_hereArmed = at;
    }

    // On the owner's thread, when its set has news: each of its runs that ended is finished there,
    // each that would have it wait goes to this thread, and the results are handed over at once.
    void hereTurn()
    {
        std::array<epoll_event, 64> events;
        const int count = ::epoll_wait(m_hereEpoll, events.data(), int(events.size()), 0);
        for (int i = 0; i < count; ++i) {
            if (static_cast<const Watch*>(events[std::size_t(i)].data.ptr)->role == Role::timer) {
                std::uint64_t ticks = 0;
                (void)!::read(m_hereTimer, &ticks, sizeof ticks);
                m_hereArmed = Clock::time_point::max();
            }
        }
        readReplies();
        const auto now = Clock::now();
        std::vector<std::unique_ptr<Run>> runs;
        runs.swap(m_here);
        for (auto& run : runs) {
            if (settleHere(*run, now))
                m_here.push_back(std::move(run));
            else if (!run->done)
                handOver(std::move(run));
        }
        armHere();
        bool delivered = false;
        {
            const std::lock_guard lock(m_mutex);
            delivered = !m_delivered.empty();
        }
        if (delivered)
            m_owner->deliver();
    }

    // A run followed on the owner's thread: finished when its keeper ended it as it should, and
    // what it wrote is all in the pipes. True while it stays there; false once finished, or when it
    // is for this thread to follow.
    bool settleHere(Run& run, Clock::time_point now)
    {
        if (run.done)
            return false;
        hear(run);
        learn(run);
        if (!run.hungUp) {
            const auto due = firstDeadline(run);
            return !due || now < *due;
        }
        if (run.pid < 0)
            return false;
        // The launcher lets the socket go once the keeper can be reaped; a keeper that cannot be yet
        // (the launcher gone first) is waited for on this thread, and so is one that was killed,
        // whose leftovers this thread ends.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != run.pid
            || info.si_code != CLD_EXITED)
            return false;
        // Reaped without a wait; pipes that something outside the run still holds get the drain
        // time on this thread.
        run.exited = true;
        keeperEnded(run);
        if (run.output >= 0 || run.error >= 0)
            return false;
        finish(run);
        return false;
    }

    // The launcher's answers, read on the owner's thread too (the launcher waits once its socket is
    // full), for the runs there and this thread's. Its end is this thread's to find.
    void readReplies()
    {
        std::vector<std::pair<Run*, std::int32_t>> claimed;
        {
            const std::lock_guard lock(m_mutex);
            keepAnswers(m_launcher.replies(true));
            claim(m_here, claimed);
        }
        takeAnswers(claimed);
    }

    // Hands a run the owner's thread followed to this thread, as it stands.
    void handOver(std::unique_ptr<Run> run)
    {
        if (run->control >= 0 && run->controlEvents >= 0)
            ::epoll_ctl(m_hereEpoll, EPOLL_CTL_DEL, run->control, nullptr);
        run->controlEvents = -1;
        run->epoll = m_epoll;
        {
            const std::lock_guard lock(m_mutex);
            m_handed.push_back(std::move(run));
        }
        wake();
    }

    // Takes the runs the owner's thread started meanwhile. Under the lock.
    void takeHanded()
    {
        for (auto& run : m_handed)
            m_runs.push_back(std::move(run));
        m_handed.clear();
    }

    // One wait for whatever comes first, and what it brought.
    void turn()
    {
        for (const auto& run : m_runs)
            watchIn(*run);
        if (m_launcher.socket() >= 0 && m_launcher.pid() != m_launcherWatched) {
            // Its end only: its answers are read whenever this thread wakes.
            add(m_launcher.socket(), 0, &m_launcherWatch);
            m_launcherWatched = m_launcher.pid();
        }
        {
            // The runs handed over meanwhile count too: their first deadline may have set it.
            const std::lock_guard lock(m_mutex);
            takeHanded();
            const auto next = firstDeadline(m_runs);
            if (next.value_or(Clock::time_point::max()) != m_armed)
                arm(next);
        }
        std::array<epoll_event, 64> events;
        const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), -1);
        if (count < 0 && errno != EINTR)
            return;
        {
            const std::lock_guard lock(m_mutex);
            takeHanded();
        }
        answers();
        for (int i = 0; i < count; ++i) {
            const auto& watch = *static_cast<const Watch*>(events[std::size_t(i)].data.ptr);
            const auto happened = events[std::size_t(i)].events;
            if (watch.role == Role::wake || watch.role == Role::timer) {
                std::uint64_t ticks = 0;
                (void)!::read(watch.role == Role::wake ? m_wake : m_timer, &ticks, sizeof ticks);
                continue;
            }
            if (watch.role == Role::launcher) {
                // Gone: what it answered is taken, and the next run starts another. Runs it did
                // not answer ask their keeper.
                if (happened & (EPOLLHUP | EPOLLERR)) {
                    answers(true);
                    pid_t gone = -1;
                    if (m_launcher.socket() >= 0) {
                        const std::lock_guard lock(m_mutex);
                        gone = m_launcher.detach();
                    }
                    Launcher::bury(gone);
                }
                continue;
            }
            Run& run = *watch.run;
            if (run.done)
                continue;
            switch (watch.role) {
            case Role::output:
                readOutput(run);
                break;
            case Role::error:
                readErrors(run);
                break;
            case Role::end:
                keeperEnded(run);
                break;
            case Role::control:
                heard(run);
                learn(run);
                break;
            case Role::wake:
            case Role::timer:
            case Role::launcher:
                break;
            }
        }
        const auto now = Clock::now();
        for (const auto& pointer : m_runs) {
            Run& run = *pointer;
            if (run.done)
                continue;
            if (run.watchPipesAt && now >= *run.watchPipesAt) {
                run.watchPipesAt.reset();
                run.pipesWatched = true;
            }
            if (run.pidBy && now >= *run.pidBy) {
                // Neither the launcher's answer nor a word of the keeper: the keeper, if there is
                // one, is asked; with no answer either, the launcher is done with.
                run.pidBy.reset();
                if (run.awaiting == Awaiting::nothing || run.awaiting == Awaiting::quiet)
                    await(run, Awaiting::quiet, std::chrono::milliseconds(0));
            }
            if (!run.overdue && !run.reaped && !run.shellSeen && now >= run.overdueAt) {
                // The watchdog: asked to stop, then ended by the keeper after the grace.
                run.overdue = true;
                signalGroup(run, SIGTERM);
                run.graceEnds = now + run.limits.grace;
            }
            if (run.graceEnds && now >= *run.graceEnds) {
                run.graceEnds.reset();
                endNow(run);
            }
            if (run.awaiting != Awaiting::nothing && now >= run.answerBy)
                unanswered(run);
            if (run.hungUp && !run.reaped && run.pid > 0)
                keeperEnded(run);
            if ((run.drainEnds && now >= *run.drainEnds) || (run.reaped && run.output < 0 && run.error < 0))
                finish(run);
        }
        std::erase_if(m_runs, [](const auto& run) { return run->done; });
        // One that named a process not its keeper.
        pid_t dropped = -1;
        {
            const std::lock_guard lock(m_mutex);
            dropped = m_launcher.takeGone();
        }
        Launcher::bury(dropped);
    }

    // The keeper's id from its own word, when the launcher's answer has not come.
    void learn(Run& run)
    {
        if (run.pid < 0 && run.toldPid > 0 && !known(run, run.toldPid))
            run.toldPid = -1;
    }

    // The stop: every group is asked to end, the shells get up to the deadline, then each keeper
    // kills what is left and ends, and one that does not within a second is ended from outside.
    void endAll(std::chrono::milliseconds deadline)
    {
        answers();
        for (const auto& run : m_runs)
            signalGroup(*run, SIGTERM);
        const auto until = Clock::now() + deadline;
        for (;;) {
            std::vector<pollfd> watched;
            bool unnamed = false;
            for (const auto& run : m_runs) {
                if (run->done || run->shellEnded || exited(*run))
                    continue;
                unnamed = unnamed || run->pid < 0;
                watched.push_back({run->control, POLLIN, 0});
                watchEnd(*run);
                watched.push_back({run->pidfd, POLLIN, 0});
            }
            if (unnamed && m_launcher.socket() >= 0)
                watched.push_back({m_launcher.socket(), POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (watched.empty() || left <= 0)
                break;
            ::poll(watched.data(), watched.size(), int(std::min<std::int64_t>(left, 50)));
            answers();
            for (const auto& run : m_runs) {
                hear(*run);
                learn(*run);
            }
        }
        for (const auto& run : m_runs)
            run->close(run->control);
        const auto answered = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            std::vector<pollfd> ends;
            for (const auto& run : m_runs) {
                if (run->done || exited(*run))
                    continue;
                watchEnd(*run);
                if (run->pidfd >= 0)
                    ends.push_back({run->pidfd, POLLIN, 0});
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(answered - Clock::now()).count();
            if (ends.empty() || left <= 0)
                break;
            ::poll(ends.data(), ends.size(), int(std::min<std::int64_t>(left, 50)));
        }
        for (const auto& run : m_runs)
            finish(*run);
        m_runs.clear();
        pid_t launcher = -1;
        {
            const std::lock_guard lock(m_mutex);
            launcher = m_launcher.detach();
        }
        Launcher::bury(launcher);
    }

    // Watches for the keeper's end on its own, once its control socket no longer tells it.
    static void watchEnd(Run& run)
    {
        // Our child until we reap it, so the id cannot name another process meanwhile.
        if (run.pidfd < 0 && run.pid > 0 && !run.reaped)
            run.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, run.pid, 0));
    }

    // Sends the signal to every process of the group; sound while the keeper is not reaped.
    static void signalGroup(const Run& run, int signal)
    {
        if (!run.reaped && run.pid > 0)
            ::kill(-run.pid, signal);
    }

    static bool exited(const Run& run)
    {
        if (run.reaped)
            return true;
        if (run.pid < 0)
            return false;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run.pid;
    }

    static void await(Run& run, Awaiting what, std::chrono::milliseconds within)
    {
        if (run.awaiting == Awaiting::end && what != Awaiting::end)
            return;
        run.awaiting = what;
        run.answerBy = Clock::now() + within;
    }

    // Asks the keeper to kill everything of the run now, also what left the group, and to end.
    static void endNow(Run& run)
    {
        run.close(run.control);
        watchEnd(run);
        if (!run.reaped)
            await(run, Awaiting::end, run.limits.reply);
    }

    // Takes what the keeper said, without acting on it.
    static void hear(Run& run)
    {
        if (run.control < 0)
            return;
        const bool closed = takePackets<keeper::Message>(run.control, [&](const keeper::Message& message) {
            run.toldPid = message.pid;
            if (message.kind == keeper::failed) {
                run.failure = std::strerror(message.value);
            } else if (message.kind == keeper::ended) {
                run.shellEnded = true;
                run.shellStatus = message.value;
            } else if (message.kind == keeper::alive) {
                run.answered = true;
            }
        });
        if (closed) {
            run.close(run.control); // the keeper's side closed: it is ending, as nothing else closes it
            run.hungUp = true;
        }
    }

    void take(Run& run, std::string chunk)
    {
        const std::string passed = run.kept.take(std::move(chunk));
        if (passed.empty() || !run.streams)
            return;
        const QString text = run.decoder.decode(QByteArrayView(passed.data(), static_cast<qsizetype>(passed.size())));
        if (!text.isEmpty())
            deliver({run.id, text.toStdString(), std::nullopt});
    }

    void readOutput(Run& run)
    {
        std::string chunk;
        const bool more = drain(run.output, chunk, readPerTurn);
        take(run, std::move(chunk));
        if (!more) {
            run.close(run.output);
            pipesClosed(run);
        }
    }

    void readErrors(Run& run)
    {
        const bool more = drain(run.error, run.errors, readPerTurn);
        // Only the tail is kept; a generous byte window so no character is split early.
        if (run.errors.size() > 64 * 1024)
            run.errors.erase(0, run.errors.size() - 16 * 1024);
        if (!more) {
            run.close(run.error);
            pipesClosed(run);
        }
    }

    // The shell closed its output, ended most likely: the keeper ends soon. One that has not after
    // a while is asked whether it is there; one that says nothing is held or gone.
    static void pipesClosed(Run& run)
    {
        if (run.output < 0 && run.error < 0 && run.control >= 0 && !run.reaped && run.awaiting == Awaiting::nothing)
            await(run, Awaiting::quiet, run.limits.reply);
    }

    static void heard(Run& run)
    {
        hear(run);
        if (run.shellEnded && !run.shellSeen) {
            // The keeper ends once what the shell left has had the drain time.
            run.shellSeen = true;
            run.graceEnds.reset();
            run.answered = false;
            await(run, Awaiting::end, run.limits.drain + run.limits.reply);
        } else if (run.answered && run.awaiting == Awaiting::answer) {
            // There, with a shell that runs on without its output.
            run.answered = false;
            run.awaiting = Awaiting::nothing;
        }
    }

    void unanswered(Run& run)
    {
        if (run.awaiting == Awaiting::quiet) {
            const keeper::Message ping{keeper::ping, 0, 0};
            if (run.control >= 0 && ::send(run.control, &ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof ping) {
                await(run, Awaiting::answer, run.limits.reply);
                heard(run); // what it said meanwhile
                return;
            }
        }
        run.gaveUp = true;
        run.awaiting = Awaiting::nothing;
        run.close(run.control);
        if (run.pid < 0) {
            // Neither the launcher nor a keeper answered: the launcher is done with (unless another
            // has taken its place), and a keeper it made after all ends as its control socket has
            // closed.
            pid_t held = -1;
            {
                const std::lock_guard lock(m_mutex);
                if (m_launcher.pid() == run.launcher)
                    held = m_launcher.detach();
            }
            Launcher::bury(held);
            noKeeper(run, "the script launcher did not answer");
            return;
        }
        // The keeper is held, hung or gone: the runner ends the run itself.
        endRunTree(run.pid);
        keeperEnded(run);
    }

    // The keeper has ended or is ending: what it said is taken, it is reaped, and the pipes are
    // read to their end.
    void keeperEnded(Run& run)
    {
        hear(run); // what it said before it went is still in the socket
        learn(run);
        if (run.pid < 0)
            return; // reaped once the launcher's answer names it
        reap(run);
        run.graceEnds.reset();
        run.awaiting = Awaiting::nothing;
        run.watchPipesAt.reset();
        run.pipesWatched = true;
        if (run.output >= 0)
            readOutput(run);
        if (run.error >= 0)
            readErrors(run);
        // What still holds the pipes (a process the keeper could not reach) gets a moment to
        // finish writing before the run ends.
        if (run.output >= 0 || run.error >= 0)
            run.drainEnds = Clock::now() + run.limits.drain;
    }

    // Reaps the keeper. One that did not end its run itself (killed) leaves the run's session to
    // the runner, which ends it first, while the keeper's id still names it.
    static void reap(Run& run)
    {
        if (run.reaped)
            return;
        // Called once the keeper has ended or is ending: the wait is for its last moment at most.
        if (!run.exited) {
            siginfo_t info{};
            int got;
            do {
                got = ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOWAIT);
            } while (got < 0 && errno == EINTR);
            if (got == 0 && info.si_pid == run.pid && info.si_code != CLD_EXITED && !run.gaveUp)
                endRunTree(run.pid);
        }
        int status = 0;
        while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.reaped = true;
        run.close(run.control);
        run.close(run.pidfd);
    }

    // Takes what the pipes still hold, has the keeper end (or ends the run itself when the keeper
    // does not), reaps it and hands over the result. Waits only when the keeper has not ended.
    void finish(Run& run)
    {
        if (run.done)
            return;
        run.done = true;
        if (!run.reaped) {
            hear(run);
            learn(run);
            run.close(run.control);
            if (run.pid > 0) {
                watchEnd(run);
                if (!exited(run)) {
                    pollfd end{run.pidfd, POLLIN, 0};
                    ::poll(&end, 1, 500);
                }
                if (!exited(run))
                    endRunTree(run.pid);
                reap(run);
            }
        }
        if (run.output >= 0) {
            std::string chunk;
            drain(run.output, chunk);
            take(run, std::move(chunk));
        }
        if (run.error >= 0)
            drain(run.error, run.errors);
        run.close(run.output);
        run.close(run.error);
        {
            const std::lock_guard lock(m_mutex);
            std::erase(m_groups, run.pid);
            m_answers.erase(run.sequence);
        }
        if (run.streams) {
            const QString rest = run.decoder.decode(QByteArrayView());
            if (!rest.isEmpty())
                deliver({run.id, rest.toStdString(), std::nullopt});
        }
        Result result;
        if (!run.failure.empty()) {
            result.stderr = run.failure;
            deliver({run.id, {}, std::move(result)});
            return;
        }
        // A shell whose end the keeper never told was killed with the rest: the status of a SIGKILL.
        result.status = !run.shellEnded ? SIGKILL
            : WIFSIGNALED(run.shellStatus) ? WTERMSIG(run.shellStatus)
                                           : WEXITSTATUS(run.shellStatus);
        result.stderr = lastCharacters(decoded(run.errors), errorCharacters);
        const bool cut = run.kept.wasCut();
        result.stdout = std::move(run.kept).output();
        if (cut) {
            if (!result.stderr.empty() && result.stderr.back() != '\n')
                result.stderr += '\n';
            result.stderr += outputCutNote;
        }
        deliver({run.id, {}, std::move(result)});
    }

    ScriptRunner* m_owner;
    std::filesystem::path m_keeper;
    int m_wake;
    int m_epoll;
    int m_timer; // the next deadline of any run
    Watch m_wakeWatch{nullptr, Role::wake};
    Watch m_timerWatch{nullptr, Role::timer};
    Watch m_launcherWatch{nullptr, Role::launcher};
    pid_t m_launcherWatched = -1; // the launcher whose request socket is in the set
    mutable std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::vector<std::unique_ptr<Run>> m_handed; // requested by the owner's thread, not yet taken
    Clock::time_point m_armed = Clock::time_point::max(); // when the timer goes off
    std::vector<Delivery> m_delivered;
    std::vector<int> m_groups;
    std::optional<std::chrono::milliseconds> m_stop;
    Launcher m_launcher;                      // its socket is used by both threads, under the lock
    std::vector<std::unique_ptr<Run>> m_runs; // the thread's own
    std::map<std::uint32_t, std::int32_t> m_answers; // the launcher's, by request, not yet taken
    // The owner's thread's: the runs it follows, and its set.
    std::vector<std::unique_ptr<Run>> m_here;
    int m_hereEpoll = -1;
    int m_hereTimer = -1;
    Clock::time_point m_hereArmed = Clock::time_point::max();
    std::unique_ptr<QSocketNotifier> m_hereNotifier;
    std::thread::id m_ownerThread = std::this_thread::get_id(); // made on the owner's thread
    std::thread m_thread; // last: it starts once the rest is made
};

ScriptRunner::ScriptRunner(QObject* parent)
    : QObject(parent)
{
}

ScriptRunner::ScriptRunner(std::filesystem::path keeper, QObject* parent)
    : QObject(parent)
    , m_keeper(std::move(keeper))
{
}

ScriptRunner::~ScriptRunner()
{
    stop(std::chrono::milliseconds(0));
}

QFuture<ScriptRunner::Result> ScriptRunner::run(const std::filesystem::path& script, const std::filesystem::path& folder,
                                                std::map<std::string, std::string> environment, OutputHandler onOutput,
                                                const Limits& limits)
{
    if (m_stopped)
        return finishedWith(Result{-1, {}, std::string(stoppedText)});
    if (m_storage.empty() || folder.native() != m_storageOf.native()) {
        m_storage = storageFolder(folder);
        m_storageOf = folder;
    }
    std::map<std::string, std::string, std::less<>> variables{{"TESSELLON_STORAGE", m_storage.native()}};
    for (auto& [name, value] : environment)
        variables.insert_or_assign(name, std::move(value));
    Plan plan{requestStrings(folder, m_storage, script, variables), limits.drain};
    if (!m_worker)
        m_worker = std::make_unique<Worker>(*this);
    const bool streams = bool(onOutput);
    auto pending = std::make_unique<Pending>();
    pending->promise.start();
    pending->onOutput = std::move(onOutput);
    auto future = pending->promise.future();
    const auto id = ++m_nextRun;
    m_pending.emplace(id, std::move(pending));
    m_worker->start(id, std::move(plan), limits, streams);
    return future;
}

void ScriptRunner::deliver()
{
    if (!m_worker)
        return;
    for (auto& delivery : m_worker->take()) {
        const auto found = m_pending.find(delivery.run);
        if (found == m_pending.end())
            continue;
        auto& pending = *found->second;
        if (!delivery.result) {
            if (pending.onOutput)
                pending.onOutput(delivery.text);
            continue;
        }
        // Off the map first: what the result wakes may start another run.
        const auto finished = std::move(found->second);
        m_pending.erase(found);
        finished->promise.addResult(std::move(*delivery.result));
        finished->promise.finish();
    }
}

std::vector<int> ScriptRunner::groups() const
{
    return m_worker ? m_worker->groups() : std::vector<int>{};
}

void ScriptRunner::stop(std::chrono::milliseconds deadline)
{
    m_stopped = true;
    if (!m_worker)
        return;
    m_worker->stop(deadline);
    deliver();
    m_worker.reset();
    // Nothing is left; should a run have been missed, its caller still hears.
    for (auto& [id, pending] : std::exchange(m_pending, {})) {
        pending->promise.addResult(Result{-1, {}, std::string(stoppedText)});
        pending->promise.finish();
    }
}

std::filesystem::path ScriptRunner::storageFolder(const std::filesystem::path& folder)
{
    auto normal = folder.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return core::DataPaths::widgetData() / normal.filename();
}

std::string ScriptRunner::variableName(std::string_view key)
{
    std::string upper;
    icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<int32_t>(key.size()))).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    std::string name = "TESSELLON_";
    bool inRun = false;
    for (const char c : upper) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
            inRun = false;
        } else if (!inRun) {
            name += '_';
            inRun = true;
        }
    }
    return name;
}

std::map<std::string, std::string> ScriptRunner::environment(const core::JSONValue::Object& data)
{
    const core::JSONValue::WriteOptions compact{false, true};
    std::map<std::string, std::string> variables;
    auto whole = core::JSONValue(data).write(compact).value_or("{}");
    if (whole.size() > dataTextLimit) {
        // The largest members leave first, until the rest fits.
        std::vector<std::pair<std::size_t, std::string>> sizes;
        for (const auto& [key, value] : data)
            sizes.emplace_back(key.size() + value.write(compact).value_or("").size(), key);
        std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        auto kept = data;
        std::size_t estimate = whole.size();
        for (const auto& [size, key] : sizes) {
            if (estimate <= dataTextLimit)
                break;
            kept.erase(key);
            estimate -= std::min(estimate, size);
        }
        whole = core::JSONValue(kept).write(compact).value_or("{}");
        while (whole.size() > dataTextLimit && !kept.empty()) {
            kept.erase(std::max_element(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
                return a.second.write(compact).value_or("").size() < b.second.write(compact).value_or("").size();
            }));
            whole = core::JSONValue(kept).write(compact).value_or("{}");
        }
    }
    variables["TESSELLON_DATA"] = std::move(whole);
    std::size_t budget = variablesLimit;
    // The object is ordered by key, so a later key wins a shared name.
    for (const auto& [key, value] : data) {
        std::string text;
        if (const auto flag = value.boolean())
            text = *flag ? "true" : "false";
        else if (const auto* string = value.string())
            text = *string;
        else if (const auto number = value.number())
            text = core::numberText(*number);
        else
            continue;
        std::string name = variableName(key);
        if (std::find(std::begin(reservedNames), std::end(reservedNames), name) != std::end(reservedNames))
            continue;
        const std::size_t cost = name.size() + text.size() + 2;
        if (text.size() > variableLimit || cost > budget)
            continue;
        budget -= cost;
        variables[std::move(name)] = std::move(text);
    }
    return variables;
}

std::optional<core::JSONValue::Object> ScriptRunner::jsonResult(std::string_view output)
{
    auto objectOf = [](std::string_view bytes) -> std::optional<core::JSONValue::Object> {
        auto value = core::JSONValue::parse(bytes);
        if (!value || !value->isObject())
            return std::nullopt;
        return std::move(*value->object());
    };
    if (auto whole = objectOf(output))
        return whole;
    const QString text = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return objectOf(lines.last().toStdString());
}

} // namespace tessellon::widgets

#include "moc_ScriptRunner.cpp"

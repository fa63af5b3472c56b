// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/Modules.h"
#include "TessellonCore/NumberText.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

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
#include <thread>
#include <utility>
#include <variant>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

// Moves a descriptor to 10 or above, so that placing the keeper's descriptors at 0 to 4 never
// overwrites one of them.
void lift(int& fd)
{
    if (fd < 0 || fd >= 10)
        return;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (high >= 0) {
        ::close(fd);
        fd = high;
    }
}

// A run's keeper, once it runs: the run's side of its pipes, its control socket and its end.
struct Spawned {
    pid_t pid = -1;
    int pidfd = -1;
    int output = -1;
    int error = -1;
    int control = -1; // closing it ends the run: the keeper kills what is left
};
using Outcome = std::variant<Spawned, std::string>;

// What starting a run needs, made on the runner's thread (the environment is read there).
struct Plan {
    std::filesystem::path script;
    std::filesystem::path folder;
    std::filesystem::path storage;
    std::vector<std::string> environment;
    std::chrono::milliseconds drain{0};
};

// This process's environment with the given variables laid over it, as "NAME=value" entries.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos && overrides.count(std::string(text.substr(0, equals))))
            continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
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

// Makes the widget's storage folder and starts the run's keeper, which starts `/bin/sh <script>`
// in the widget's folder with standard input from /dev/null and the two output pipes; nothing
// else of ours reaches it. posix_spawn shares the application's memory with the child until it
// runs the keeper, so nothing of it is copied. The error's text when the keeper could not start.
Outcome spawnKeeper(const Plan& plan)
{
    std::error_code ignored;
    std::filesystem::create_directories(plan.storage, ignored);
    std::string problem;
    const auto program = keeperProgram(problem);
    if (program.empty())
        return problem;

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int control[2] = {-1, -1};
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto closeAll = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &control[0], &control[1], &input})
            closeFD(*fd);
    };
    if (input < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0
        || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
        const std::string why = std::strerror(errno);
        closeAll();
        return why;
    }
    for (int* fd : {&out[1], &err[1], &control[1], &input})
        lift(*fd);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, plan.folder.c_str());
    ::posix_spawn_file_actions_adddup2(&actions, input, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    ::posix_spawn_file_actions_adddup2(&actions, control[1], keeper::controlDescriptor);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, keeper::controlDescriptor + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string programPath = program.string();
    std::string version = keeper::version;
    std::string drain = std::to_string(std::clamp<std::int64_t>(plan.drain.count(), 0, 600000));
    std::string scriptPath = plan.script.string();
    char* argv[] = {programPath.data(), version.data(), drain.data(), scriptPath.data(), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : plan.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    for (int* fd : {&out[1], &err[1], &control[1], &input})
        closeFD(*fd);
    if (failure != 0) {
        closeAll();
        return std::string(std::strerror(failure));
    }
    Spawned spawned{pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), out[0], err[0], control[0]};
    if (spawned.pidfd < 0) {
        const std::string text = std::strerror(errno);
        closeAll(); // the control socket too: the keeper ends
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return text;
    }
    for (int fd : {spawned.output, spawned.error, spawned.control})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return spawned;
}

// The numbers in a /proc list such as a task's children.
std::vector<pid_t> idsIn(const char* path)
{
    std::vector<pid_t> ids;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ids;
    std::string text;
    drain(fd, text);
    ::close(fd);
    pid_t id = 0;
    for (const char c : text) {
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

// A process's state and session from /proc; nothing when it is gone.
struct ProcessFacts {
    char state = 0;
    pid_t session = 0;
};

std::optional<ProcessFacts> factsOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    const char* close = std::strrchr(text, ')');
    ProcessFacts facts;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (!close || std::sscanf(close + 1, " %c %d %d %d", &facts.state, &parent, &group, &session) != 4)
        return std::nullopt;
    facts.session = session;
    return facts;
}

// Kills every process of the keeper's session but the keeper: for a run whose keeper is gone or
// held, its group and whatever the script moved to another group of the session. The keeper's id
// still names the session: the runner has not reaped it.
void endSession(pid_t keeper)
{
    if (DIR* processes = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(processes)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || pid == keeper)
                continue;
            const auto facts = factsOf(pid_t(pid));
            if (facts && facts->session == keeper)
                ::kill(pid_t(pid), SIGKILL);
        }
        ::closedir(processes);
    }
    // The group last: it holds the keeper.
    ::kill(-keeper, SIGKILL);
}

// Ends a run whose keeper does not answer. The keeper is held still, so what leaves a dying process
// of the run comes to it (it is their subreaper) and is found at the next look; then the rest of
// its session goes, and the keeper last. It waits for the kills to land: on the starter's thread,
// or at quit.
void endFromOutside(pid_t keeper)
{
    ::kill(keeper, SIGSTOP);
    char children[96];
    std::snprintf(children, sizeof children, "/proc/%d/task/%d/children", int(keeper), int(keeper));
    for (int round = 0; round < 2000; ++round) {
        bool live = false;
        for (const pid_t child : idsIn(children)) {
            const auto facts = factsOf(child);
            if (facts && facts->state != 'Z') {
                ::kill(child, SIGKILL);
                live = true;
            }
        }
        if (!live)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endSession(keeper);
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

// The runner's thread of its own: it makes each run's storage folder and starts its keeper, and
// ends the runs whose keeper does not answer, so the runner's thread never waits for the system
// to start a program or for a kill to land. It sleeps while there is nothing to do.
class ScriptRunner::Starter {
public:
    explicit Starter(ScriptRunner& owner)
        : m_owner(&owner)
        , m_thread([this] { loop(); })
    {
    }
    ~Starter() { (void)close(); }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    void start(std::uint64_t run, Plan plan) { post(Job{run, std::move(plan), -1}); }
    void endFromOutside(pid_t keeper) { post(Job{0, {}, keeper}); }

    // Takes no more jobs and hands back the runs whose keeper was not started yet; the start under
    // way and the pending ends are done first, then the thread ends.
    std::vector<std::uint64_t> close()
    {
        std::vector<std::uint64_t> unstarted;
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
            std::erase_if(m_jobs, [&](const Job& job) {
                if (job.keeper > 0)
                    return false;
                unstarted.push_back(job.run);
                return true;
            });
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return unstarted;
    }

    std::vector<std::pair<std::uint64_t, Outcome>> takeStarted()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_started, {});
    }

private:
    struct Job {
        std::uint64_t run = 0;
        Plan plan;
        pid_t keeper = -1; // a keeper to end from outside, else a run to start
    };

    void post(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void loop()
    {
        ::pthread_setname_np(::pthread_self(), "script starter");
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_closing || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            if (job.keeper > 0) {
                tessellon::widgets::endFromOutside(job.keeper);
                continue;
            }
            auto outcome = spawnKeeper(job.plan);
            {
                const std::lock_guard lock(m_mutex);
                m_started.emplace_back(job.run, std::move(outcome));
            }
            QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->collect(); }, Qt::QueuedConnection);
        }
    }

    ScriptRunner* m_owner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::pair<std::uint64_t, Outcome>> m_started;
    bool m_closing = false;
    std::thread m_thread; // last: it starts once the rest is made
};

// One script under way: its pipes, its keeper's word and end, and its deadlines, followed on the
// event loop.
class ScriptRunner::Run : public QObject {
public:
    Run(ScriptRunner& owner, std::uint64_t id, OutputHandler onOutput, const Limits& limits)
        : QObject(&owner)
        , m_owner(owner)
        , m_id(id)
        , m_onOutput(std::move(onOutput))
        , m_limits(limits)
        , m_kept(limits)
        , m_decoder(QStringDecoder::Utf8)
    {
        m_promise.start();
        for (auto* timer : {&m_deadline, &m_phase, &m_answer}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::CoarseTimer);
        }
        connect(&m_deadline, &QTimer::timeout, this, [this] { overdue(); });
        connect(&m_answer, &QTimer::timeout, this, [this] { unanswered(); });
    }

    ~Run() override { settle(); }

    std::uint64_t id() const { return m_id; }
    QFuture<Result> future() { return m_promise.future(); }
    bool runs() const { return m_pid > 0; }
    pid_t group() const { return m_pid; }
    int control() const { return m_control; }
    int pidfd() const { return m_pidfd; }
    bool shellEnded() const { return m_shellEnded; }

    void started(Spawned spawned)
    {
        m_pid = spawned.pid;
        m_pidfd = spawned.pidfd;
        m_output = spawned.output;
        m_error = spawned.error;
        m_control = spawned.control;
        m_outputNotifier = std::make_unique<QSocketNotifier>(m_output, QSocketNotifier::Read);
        connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
        m_errorNotifier = std::make_unique<QSocketNotifier>(m_error, QSocketNotifier::Read);
        connect(m_errorNotifier.get(), &QSocketNotifier::activated, this, [this] { readErrors(); });
        m_controlNotifier = std::make_unique<QSocketNotifier>(m_control, QSocketNotifier::Read);
        connect(m_controlNotifier.get(), &QSocketNotifier::activated, this, [this] { heard(); });
        m_endNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        connect(m_endNotifier.get(), &QSocketNotifier::activated, this, [this] { keeperEnded(); });
        m_deadline.start(m_limits.watchdog);
    }

    // The run ends before a keeper ran: status -1 and why.
    void refuse(std::string why)
    {
        m_done = true;
        m_deadline.stop();
        m_promise.addResult(Result{-1, {}, std::move(why)});
        m_promise.finish();
    }

    // Sends the signal to every process of the group; sound while the keeper is not reaped.
    void signalGroup(int signal) const
    {
        if (m_pid > 0 && !m_reaped)
            ::kill(-m_pid, signal);
    }

    // Asks the keeper to kill everything of the run now, also what left the group, and to end.
    void endNow()
    {
        closeControl();
        if (m_pid > 0 && !m_reaped && !m_done)
            await(Awaiting::end, m_limits.reply);
    }

    // Takes what the keeper said, without acting on it.
    void hear()
    {
        keeper::Message message{};
        while (m_control >= 0) {
            const ssize_t got = ::recv(m_control, &message, sizeof message, MSG_DONTWAIT);
            if (got == sizeof message) {
                if (message.kind == keeper::failed)
                    m_failure = std::strerror(message.value);
                else if (message.kind == keeper::ended) {
                    m_shellEnded = true;
                    m_shellStatus = message.value;
                } else if (message.kind == keeper::alive) {
                    m_answered = true;
                }
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            closeControl(); // the keeper is gone; its end tells the rest
        }
    }

    // Whether the keeper has ended, seen without reaping it, so its session stays ours to end.
    bool keeperExited() const
    {
        if (m_reaped)
            return true;
        pollfd end{m_pidfd, POLLIN, 0};
        return m_pidfd >= 0 && ::poll(&end, 1, 0) > 0 && (end.revents & POLLIN);
    }

    // Takes what the pipes still hold, has the keeper end (or ends the run itself when the keeper
    // does not), reaps it and gives the result. Runs once; waits only when the keeper has not ended.
    void settle()
    {
        if (m_done)
            return;
        m_done = true;
        for (auto* timer : {&m_deadline, &m_phase, &m_answer})
            timer->stop();
        for (auto* notifier : {m_outputNotifier.get(), m_errorNotifier.get(), m_controlNotifier.get(), m_endNotifier.get()})
            if (notifier)
                notifier->setEnabled(false);
        if (m_pid > 0 && !m_reaped) {
            hear();
            closeControl();
            if (!keeperExited()) {
                pollfd end{m_pidfd, POLLIN, 0};
                ::poll(&end, 1, 500);
            }
            if (!keeperExited())
                tessellon::widgets::endFromOutside(m_pid);
            reap();
        }
        if (m_output >= 0) {
            std::string chunk;
            drain(m_output, chunk);
            take(std::move(chunk));
        }
        if (m_error >= 0)
            drain(m_error, m_errors);
        closeFD(m_output);
        closeFD(m_error);

        const QString rest = m_decoder.decode(QByteArrayView());
        if (m_onOutput && !rest.isEmpty())
            m_onOutput(rest.toStdString());
        Result result;
        if (!m_failure.empty() || m_wrongBuild) {
            result.stderr = m_wrongBuild ? "the script keeper is from another build of Tessellon" : m_failure;
            m_promise.addResult(std::move(result));
            m_promise.finish();
            return;
        }
        // A shell whose end the keeper never told was killed with the rest: the status of a SIGKILL.
        result.status = !m_shellEnded ? SIGKILL
            : WIFSIGNALED(m_shellStatus) ? WTERMSIG(m_shellStatus)
                                         : WEXITSTATUS(m_shellStatus);
        result.stderr = lastCharacters(decoded(m_errors), errorCharacters);
        const bool cut = m_kept.wasCut();
        result.stdout = std::move(m_kept).output();
        if (cut) {
            if (!result.stderr.empty() && result.stderr.back() != '\n')
                result.stderr += '\n';
            result.stderr += outputCutNote;
        }
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

private:
    // What the runner waits for from the keeper, past which it ends the run itself.
    enum class Awaiting { nothing, answer, end };

    void await(Awaiting what, std::chrono::milliseconds within)
    {
        if (m_awaiting == Awaiting::end && what == Awaiting::answer)
            return;
        m_awaiting = what;
        m_answer.start(within);
    }

    void closeControl()
    {
        if (m_controlNotifier)
            m_controlNotifier->setEnabled(false);
        closeFD(m_control);
    }

    void take(std::string chunk)
    {
        const std::string passed = m_kept.take(std::move(chunk));
        if (passed.empty())
            return;
        const QString text = m_decoder.decode(QByteArrayView(passed.data(), static_cast<qsizetype>(passed.size())));
        if (m_onOutput && !text.isEmpty())
            m_onOutput(text.toStdString());
    }

    void readOutput()
    {
        std::string chunk;
        const bool more = drain(m_output, chunk, readPerTurn);
        take(std::move(chunk));
        if (!more) {
            m_outputNotifier->setEnabled(false);
            closeFD(m_output);
            pipesClosed();
        }
        goOn();
    }

    void readErrors()
    {
        const bool more = drain(m_error, m_errors, readPerTurn);
        // Only the tail is kept; a generous byte window so no character is split early.
        if (m_errors.size() > 64 * 1024)
            m_errors.erase(0, m_errors.size() - 16 * 1024);
        if (!more) {
            m_errorNotifier->setEnabled(false);
            closeFD(m_error);
            pipesClosed();
        }
        goOn();
    }

    // The shell closed its output, ended most likely: the keeper says so soon, or answers that it
    // is there. One that says nothing is held or gone.
    void pipesClosed()
    {
        if (m_output >= 0 || m_error >= 0 || m_shellEnded || m_control < 0 || m_done)
            return;
        const keeper::Message ping{keeper::ping, 0};
        if (::send(m_control, &ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof ping)
            await(Awaiting::answer, m_limits.reply);
    }

    void heard()
    {
        if (m_done)
            return;
        hear();
        if (m_answered) {
            m_answered = false;
            if (m_awaiting == Awaiting::answer) {
                m_awaiting = Awaiting::nothing;
                m_answer.stop();
            }
        }
        if (m_shellEnded && !m_shellSeen) {
            m_shellSeen = true;
            m_deadline.stop();
            m_phase.stop();
            // The keeper ends once what the shell left has had the drain time.
            await(Awaiting::end, m_limits.drain + m_limits.reply);
        }
    }

    // The keeper is held, hung or gone: the runner ends the run itself, away from this thread,
    // and the keeper's end follows.
    void unanswered()
    {
        if (m_done || m_gaveUp || m_reaped)
            return;
        m_gaveUp = true;
        m_awaiting = Awaiting::nothing;
        closeControl();
        if (m_owner.m_starter)
            m_owner.m_starter->endFromOutside(m_pid);
        else
            tessellon::widgets::endFromOutside(m_pid);
    }

    void keeperEnded()
    {
        if (m_done)
            return;
        m_endNotifier->setEnabled(false);
        for (auto* timer : {&m_deadline, &m_phase, &m_answer})
            timer->stop();
        hear(); // what it said before it went is still in the socket
        reap();
        // What still holds the pipes (a process the keeper could not reach) gets a moment to
        // finish writing before the run ends.
        if (m_output >= 0 || m_error >= 0) {
            disconnect(&m_phase, nullptr, this, nullptr);
            connect(&m_phase, &QTimer::timeout, this, [this] { end(); });
            m_phase.start(m_limits.drain);
        }
        goOn();
    }

    // Reaps the keeper. One that did not end its run itself (killed) leaves the run's session to
    // the runner, which ends it first, while the keeper's id still names it.
    void reap()
    {
        if (m_reaped)
            return;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) {
            const bool exited = info.si_code == CLD_EXITED;
            m_wrongBuild = exited && info.si_status == keeper::wrongBuild;
            if (!exited && !m_gaveUp)
                endSession(m_pid);
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        closeControl();
        closeFD(m_pidfd);
    }

    // The watchdog: asked to stop, then ended by the keeper after the grace.
    void overdue()
    {
        signalGroup(SIGTERM);
        disconnect(&m_phase, nullptr, this, nullptr);
        connect(&m_phase, &QTimer::timeout, this, [this] { endNow(); });
        m_phase.start(m_limits.grace);
    }

    void goOn()
    {
        if (m_reaped && m_output < 0 && m_error < 0)
            end();
    }

    void end()
    {
        if (m_done)
            return;
        settle();
        m_owner.finished(this);
    }

    ScriptRunner& m_owner;
    std::uint64_t m_id;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_output = -1;
    int m_error = -1;
    int m_control = -1;
    OutputHandler m_onOutput;
    Limits m_limits;
    OutputKeeper m_kept;
    QStringDecoder m_decoder;
    std::string m_errors;
    std::string m_failure; // why the shell did not start
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_errorNotifier;
    std::unique_ptr<QSocketNotifier> m_controlNotifier;
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    QTimer m_deadline;
    QTimer m_phase;  // the grace after the watchdog, or the drain after the keeper's end
    QTimer m_answer; // see Awaiting
    Awaiting m_awaiting = Awaiting::nothing;
    QPromise<Result> m_promise;
    int m_shellStatus = 0;
    bool m_shellEnded = false;
    bool m_shellSeen = false;
    bool m_answered = false;
    bool m_gaveUp = false;
    bool m_wrongBuild = false;
    bool m_reaped = false;
    bool m_done = false;
};

ScriptRunner::ScriptRunner(QObject* parent)
    : QObject(parent)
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
    Plan plan{script, folder, storageFolder(folder), {}, limits.drain};
    std::map<std::string, std::string> variables{{"TESSELLON_STORAGE", plan.storage.string()}};
    for (auto& [name, value] : environment)
        variables.insert_or_assign(name, std::move(value));
    plan.environment = environmentWith(variables);
    if (!m_starter)
        m_starter = std::make_unique<Starter>(*this);
    auto* started = new Run(*this, ++m_nextRun, std::move(onOutput), limits);
    m_runs.push_back(started);
    m_starter->start(started->id(), std::move(plan));
    return started->future();
}

void ScriptRunner::collect()
{
    if (!m_starter)
        return;
    for (auto& [id, outcome] : m_starter->takeStarted()) {
        const auto found = std::find_if(m_runs.begin(), m_runs.end(), [id = id](const Run* run) { return run->id() == id; });
        if (found == m_runs.end())
            continue; // only stop() ends a run before its keeper starts, and it takes every start first
        Run* run = *found;
        if (auto* failure = std::get_if<std::string>(&outcome)) {
            run->refuse(std::move(*failure));
            finished(run);
        } else {
            run->started(std::get<Spawned>(outcome));
        }
    }
}

void ScriptRunner::finished(Run* run)
{
    std::erase(m_runs, run);
    run->deleteLater();
}

std::vector<int> ScriptRunner::groups() const
{
    std::vector<int> ids;
    for (const auto* run : m_runs)
        if (run->runs())
            ids.push_back(run->group());
    return ids;
}

void ScriptRunner::stop(std::chrono::milliseconds deadline)
{
    m_stopped = true;
    if (m_starter) {
        for (const auto id : m_starter->close()) {
            const auto found = std::find_if(m_runs.begin(), m_runs.end(), [id](const Run* run) { return run->id() == id; });
            if (found != m_runs.end()) {
                (*found)->refuse(std::string(stoppedText));
                finished(*found);
            }
        }
        collect();
        m_starter.reset();
    }
    const auto runs = m_runs;
    m_runs.clear();
    for (auto* run : runs)
        run->signalGroup(SIGTERM);
    // The shells end, or the deadline passes.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        std::vector<pollfd> watched;
        for (auto* run : runs) {
            if (run->shellEnded() || run->keeperExited())
                continue;
            watched.push_back({run->control(), POLLIN, 0});
            watched.push_back({run->pidfd(), POLLIN, 0});
        }
        const auto left = deadline.count() - waited.elapsed();
        if (watched.empty() || left <= 0)
            break;
        ::poll(watched.data(), watched.size(), static_cast<int>(std::min<qint64>(left, 50)));
        for (auto* run : runs)
            run->hear();
    }
    // Each keeper kills what is left and ends; settle() ends the run itself where one does not.
    for (auto* run : runs)
        run->endNow();
    waited.restart();
    for (;;) {
        std::vector<pollfd> ends;
        for (auto* run : runs)
            if (!run->keeperExited())
                ends.push_back({run->pidfd(), POLLIN, 0});
        const auto left = 1000 - waited.elapsed();
        if (ends.empty() || left <= 0)
            break;
        ::poll(ends.data(), ends.size(), static_cast<int>(std::min<qint64>(left, 50)));
    }
    for (auto* run : runs) {
        run->settle();
        run->deleteLater();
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

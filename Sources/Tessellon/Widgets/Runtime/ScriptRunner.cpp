// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "TessellonCore/DataPaths.h"
#include "TessellonCore/Graphemes.h"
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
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

struct Spawned {
    pid_t pid = -1;
    int pidfd = -1;
    int output = -1;
    int error = -1;
    int lifeline = -1; // closing it ends the run: the keeper kills what is left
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

// What the keeper needs, all made before the fork: after it only async-signal-safe calls may run,
// as the application's other threads may hold locks.
struct KeeperPlan {
    char* const* argv;
    char* const* envp;
    const char* folder;
    int input;    // /dev/null
    int output;   // the pipes' write ends
    int error;
    int lifeline; // read end of the run's lifeline
    int failure;  // the shell's start failure (errno) goes here
    int drainMs;
};

// The signals the application may block or ignore; the script starts with a clean slate.
constexpr int cleanSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGTSTP, SIGTTIN, SIGTTOU};

std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Kills every child of the keeper, and theirs as they come back to it, and reaps them all.
void endTree()
{
    char path[64] = "/proc/self/task/";
    std::size_t length = std::strlen(path);
    char digits[16];
    int count = 0;
    for (pid_t self = ::getpid(); self > 0; self /= 10)
        digits[count++] = char('0' + self % 10);
    while (count > 0)
        path[length++] = digits[--count];
    for (const char c : std::string_view("/children"))
        path[length++] = c;
    path[length] = '\0';

    for (int round = 0; round < 100000; ++round) {
        if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buffer[4096];
            pid_t pid = 0;
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] >= '0' && buffer[i] <= '9') {
                        pid = pid * 10 + (buffer[i] - '0');
                    } else if (pid > 0) {
                        ::kill(pid, SIGKILL);
                        pid = 0;
                    }
                }
            }
            if (pid > 0)
                ::kill(pid, SIGKILL);
            ::close(fd);
        }
        int status = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD)
            return;
        const timespec moment{0, 1000000};
        ::nanosleep(&moment, nullptr);
    }
}

// Ends the keeper as the shell ended: with its exit status, or by its signal.
[[noreturn]] void endAs(int status)
{
    if (!WIFSIGNALED(status))
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    const int signal = WTERMSIG(status);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

// The run's keeper, a fork of the application: it leads the run's session and process group and
// is the subreaper of everything the script starts, so a child that left the group (setsid, a
// daemon's double fork) comes back to it instead of to init. It starts the script's shell, reaps
// what ends, and once the shell has ended and what it left had the drain time, or at once when the
// run's lifeline closes (the runner ends the run, or the application is gone however it ended),
// kills and reaps everything left. It ends as the shell ended.
[[noreturn]] void keep(const KeeperPlan& plan)
{
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaults, nullptr);
    // 0 to 2 the shell's, 3 the lifeline, 4 the failure pipe; nothing else of the application.
    ::dup2(plan.input, 0);
    ::dup2(plan.output, 1);
    ::dup2(plan.error, 2);
    ::dup2(plan.lifeline, 3);
    ::dup2(plan.failure, 4);
    ::fcntl(4, F_SETFD, FD_CLOEXEC);
    ::close_range(5, ~0U, 0);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, nullptr);
    const int ended = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    // The group's SIGTERM is for the script; the keeper ends with it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        ::sigaction(signal, &ignore, nullptr);

    const pid_t shell = ::fork();
    if (shell == 0) {
        ::close(3);
        if (ended >= 0)
            ::close(ended);
        for (const int signal : cleanSignals)
            ::sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::chdir(plan.folder) == 0)
            ::execve("/bin/sh", plan.argv, plan.envp);
        const int why = errno;
        (void)!::write(4, &why, sizeof why);
        ::_exit(127);
    }
    if (shell < 0) {
        const int why = errno;
        (void)!::write(4, &why, sizeof why);
        ::_exit(127);
    }
    ::close(4);
    ::dup2(0, 1);
    ::dup2(0, 2);

    int shellStatus = 0;
    bool shellDone = false;
    std::int64_t deadline = 0;
    for (;;) {
        bool childrenLeft = true;
        for (;;) {
            int status = 0;
            const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
            if (reaped == shell) {
                shellStatus = status;
                shellDone = true;
                deadline = monotonicMs() + plan.drainMs;
            }
            if (reaped > 0)
                continue;
            childrenLeft = !(reaped < 0 && errno == ECHILD);
            break;
        }
        if (shellDone && (!childrenLeft || monotonicMs() >= deadline))
            break;
        pollfd watched[2] = {{3, POLLIN, 0}, {ended, POLLIN, 0}};
        const int wait = shellDone ? int(std::max<std::int64_t>(0, deadline - monotonicMs())) : (ended >= 0 ? -1 : 50);
        if (::poll(watched, 2, wait) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break;
        if (watched[1].revents & POLLIN) {
            signalfd_siginfo info;
            (void)!::read(ended, &info, sizeof info);
        }
    }
    endTree();
    // A shell that had not ended was killed with the rest: the status of a SIGKILL.
    endAs(shellDone ? shellStatus : SIGKILL);
}

// Starts the run's keeper, which starts `/bin/sh <script>` in the widget's folder with standard
// input from /dev/null and the two output pipes; nothing else of ours reaches the script. The
// error's text when the shell could not start.
std::variant<Spawned, std::string> spawn(const std::filesystem::path& script, const std::filesystem::path& folder,
                                         const std::vector<std::string>& environment, std::chrono::milliseconds drain)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int life[2] = {-1, -1};
    int failure[2] = {-1, -1};
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto closeAll = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &life[0], &life[1], &failure[0], &failure[1], &input})
            closeFD(*fd);
    };
    if (input < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(life, O_CLOEXEC) != 0
        || ::pipe2(failure, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        closeAll();
        return why;
    }
    for (int* fd : {&out[1], &err[1], &life[0], &failure[1], &input})
        lift(*fd);

    const std::string scriptPath = script.string();
    const std::string folderPath = folder.string();
    std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>(scriptPath.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const KeeperPlan plan{argv.data(), envp.data(), folderPath.c_str(), input, out[1], err[1], life[0], failure[1],
                          int(std::clamp<std::int64_t>(drain.count(), 0, 600000))};

    const pid_t pid = ::fork();
    if (pid == 0)
        keep(plan);
    const int forkError = errno;
    for (int* fd : {&out[1], &err[1], &life[0], &failure[1], &input})
        closeFD(*fd);
    if (pid < 0) {
        closeAll();
        return std::string(std::strerror(forkError));
    }
    // The pipe closes when the shell has become the script; a number on it says why it did not.
    int why = 0;
    ssize_t got;
    do {
        got = ::read(failure[0], &why, sizeof why);
    } while (got < 0 && errno == EINTR);
    closeFD(failure[0]);
    const auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    if (got == sizeof why) {
        closeAll(); // the lifeline too: the keeper ends
        reap();
        return std::string(std::strerror(why));
    }
    Spawned spawned{pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), out[0], err[0], life[1]};
    if (spawned.pidfd < 0) {
        const std::string text = std::strerror(errno);
        closeAll();
        reap();
        return text;
    }
    ::fcntl(spawned.pidfd, F_SETFD, FD_CLOEXEC);
    for (int fd : {spawned.output, spawned.error})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return spawned;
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

// One script under way: its pipes, its end and its deadlines, followed on the event loop.
class ScriptRunner::Run : public QObject {
public:
    Run(ScriptRunner& owner, Spawned spawned, OutputHandler onOutput, const Limits& limits)
        : QObject(&owner)
        , m_owner(owner)
        , m_pid(spawned.pid)
        , m_pidfd(spawned.pidfd)
        , m_output(spawned.output)
        , m_error(spawned.error)
        , m_lifeline(spawned.lifeline)
        , m_onOutput(std::move(onOutput))
        , m_limits(limits)
        , m_kept(limits)
        , m_decoder(QStringDecoder::Utf8)
    {
        m_promise.start();
        m_outputNotifier = std::make_unique<QSocketNotifier>(m_output, QSocketNotifier::Read);
        connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
        m_errorNotifier = std::make_unique<QSocketNotifier>(m_error, QSocketNotifier::Read);
        connect(m_errorNotifier.get(), &QSocketNotifier::activated, this, [this] { readErrors(); });
        m_endNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        connect(m_endNotifier.get(), &QSocketNotifier::activated, this, [this] { shellEnded(); });

        m_deadline.setSingleShot(true);
        m_deadline.setTimerType(Qt::CoarseTimer);
        connect(&m_deadline, &QTimer::timeout, this, [this] { overdue(); });
        m_deadline.start(m_limits.watchdog);
    }

    ~Run() override { settle(); }

    QFuture<Result> future() { return m_promise.future(); }
    pid_t group() const { return m_pid; }
    int pidfd() const { return m_pidfd; }

    // Sends the signal to every process of the group; sound while the keeper is not reaped.
    void signalGroup(int signal) const
    {
        if (!m_reaped)
            ::kill(-m_pid, signal);
    }

    // Asks the keeper to kill everything of the run now, also what left the group.
    void endNow() { closeFD(m_lifeline); }

    // Whether the keeper (so the shell too) has ended, seen without reaping it, so its group
    // stays ours to signal.
    bool checkShell()
    {
        if (m_shellEnded)
            return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
            m_shellEnded = true;
        return m_shellEnded;
    }

    // Takes what the pipes still hold, kills what is left of the group, reaps the shell and
    // gives the result. Runs once.
    void settle()
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        m_phase.stop();
        for (auto* notifier : {m_outputNotifier.get(), m_errorNotifier.get(), m_endNotifier.get()})
            if (notifier)
                notifier->setEnabled(false);
        // The keeper kills what is left, wherever it went; it is given a moment before the group
        // goes, as the last resort, while no one else can have the group's number. Then the pipes
        // give what was written before the end.
        endNow();
        if (!checkShell()) {
            pollfd end{m_pidfd, POLLIN, 0};
            ::poll(&end, 1, 500);
        }
        signalGroup(SIGKILL);
        if (m_output >= 0) {
            std::string chunk;
            drain(m_output, chunk);
            take(std::move(chunk));
        }
        if (m_error >= 0)
            drain(m_error, m_errors);
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(m_pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        m_reaped = true;
        closeFD(m_lifeline);
        closeFD(m_output);
        closeFD(m_error);
        closeFD(m_pidfd);

        const QString rest = m_decoder.decode(QByteArrayView());
        if (m_onOutput && !rest.isEmpty())
            m_onOutput(rest.toStdString());
        Result result;
        if (reaped == m_pid)
            result.status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        result.stderr = lastCharacters(decoded(m_errors), 500);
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
        }
        goOn();
    }

    void shellEnded()
    {
        m_endNotifier->setEnabled(false);
        checkShell();
        m_shellEnded = true;
        m_deadline.stop();
        m_phase.stop();
        // What still holds the pipes (the script's own background jobs) gets a moment to finish
        // writing before the group goes.
        disconnect(&m_phase, nullptr, this, nullptr);
        connect(&m_phase, &QTimer::timeout, this, [this] { end(); });
        m_phase.setSingleShot(true);
        m_phase.start(m_limits.drain);
        goOn();
    }

    // The watchdog: asked to stop, then killed after the grace.
    void overdue()
    {
        signalGroup(SIGTERM);
        disconnect(&m_phase, nullptr, this, nullptr);
        connect(&m_phase, &QTimer::timeout, this, [this] { endNow(); });
        m_phase.setSingleShot(true);
        m_phase.start(m_limits.grace);
    }

    void goOn()
    {
        if (m_shellEnded && m_output < 0 && m_error < 0)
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
    pid_t m_pid;
    int m_pidfd;
    int m_output;
    int m_error;
    int m_lifeline;
    OutputHandler m_onOutput;
    Limits m_limits;
    OutputKeeper m_kept;
    QStringDecoder m_decoder;
    std::string m_errors;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_errorNotifier;
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    QTimer m_deadline;
    QTimer m_phase; // the grace after the watchdog, or the drain after the shell's end
    QPromise<Result> m_promise;
    bool m_shellEnded = false;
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
    const auto storage = storageFolder(folder);
    std::error_code ignored;
    std::filesystem::create_directories(storage, ignored);
    std::map<std::string, std::string> variables{{"TESSELLON_STORAGE", storage.string()}};
    for (auto& [name, value] : environment)
        variables.insert_or_assign(name, std::move(value));

    auto spawned = spawn(script, folder, environmentWith(variables), limits.drain);
    if (auto* failure = std::get_if<std::string>(&spawned))
        return finishedWith(Result{-1, {}, std::move(*failure)});
    auto* started = new Run(*this, std::get<Spawned>(spawned), std::move(onOutput), limits);
    m_runs.push_back(started);
    return started->future();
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
        ids.push_back(run->group());
    return ids;
}

void ScriptRunner::stop(std::chrono::milliseconds deadline)
{
    m_stopped = true;
    for (auto* run : m_runs)
        run->signalGroup(SIGTERM);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        std::vector<pollfd> ends;
        for (auto* run : m_runs)
            if (!run->checkShell())
                ends.push_back({run->pidfd(), POLLIN, 0});
        const auto left = deadline.count() - waited.elapsed();
        if (ends.empty() || left <= 0)
            break;
        ::poll(ends.data(), ends.size(), static_cast<int>(std::min<qint64>(left, 50)));
    }
    const auto runs = m_runs;
    m_runs.clear();
    for (auto* run : runs)
        run->endNow();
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

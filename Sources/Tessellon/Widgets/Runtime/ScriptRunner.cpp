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
#include <cstring>
#include <memory>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

// The shell that becomes the script. Before it turns into `/bin/sh <script>` (the same process,
// so the script's shell leads the group) it leaves a watcher in the group: a subshell reading
// descriptor 3, the runner's lifeline, which only this process holds open for writing. When this
// process ends, however it ends, the read sees the end of the pipe and the watcher kills its whole
// group. Nothing of the script is interpreted here: its path is the shell's $0.
constexpr const char* guard = "(read -r line <&3; kill -9 0) </dev/null >/dev/null 2>&1 & exec 3<&-; exec /bin/sh \"$0\"";

void closeFD(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

struct Spawned {
    pid_t pid = -1;
    int pidfd = -1;
    int output = -1;
    int error = -1;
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

// Starts the guard shell for the script as the leader of a new session (and so of its own
// process group, with no terminal), with standard input from /dev/null, the two output pipes
// and the lifeline as descriptor 3; nothing else of ours reaches it. The error's text on failure.
std::variant<Spawned, std::string> spawn(const std::filesystem::path& script, const std::filesystem::path& folder,
                                         const std::vector<std::string>& environment, int lifeline)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]})
            closeFD(*fd);
        return why;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_adddup2(&actions, lifeline, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The application may block or ignore signals; the script starts with a clean slate.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string scriptPath = script.string();
    std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(guard),
                            const_cast<char*>(scriptPath.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFD(out[1]);
    closeFD(err[1]);
    if (failed != 0) {
        closeFD(out[0]);
        closeFD(err[0]);
        return std::string(std::strerror(failed));
    }
    Spawned spawned{pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), out[0], err[0]};
    if (spawned.pidfd < 0) {
        const std::string why = std::strerror(errno);
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        closeFD(spawned.output);
        closeFD(spawned.error);
        return why;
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

    // Sends the signal to every process of the group; sound while the shell is not reaped.
    void signalGroup(int signal) const
    {
        if (!m_reaped)
            ::kill(-m_pid, signal);
    }

    // Whether the shell has ended, seen without reaping it, so its group stays ours to signal.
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
        // What is left (background jobs, the lifeline's watcher) goes before the shell is
        // reaped: until then no one else can have the group's number. Then the pipes give what
        // was written before the end.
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
        connect(&m_phase, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });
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
    if (::pipe2(m_lifeline, O_CLOEXEC) == 0) {
        // Kept away from the low numbers, so that handing it on as descriptor 3 is always a copy.
        for (int& fd : m_lifeline) {
            const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
            if (high >= 0) {
                ::close(fd);
                fd = high;
            }
        }
    }
}

ScriptRunner::~ScriptRunner()
{
    stop(std::chrono::milliseconds(0));
    closeFD(m_lifeline[0]);
    closeFD(m_lifeline[1]);
}

QFuture<ScriptRunner::Result> ScriptRunner::run(const std::filesystem::path& script, const std::filesystem::path& folder,
                                                std::map<std::string, std::string> environment, OutputHandler onOutput,
                                                const Limits& limits)
{
    if (m_stopped)
        return finishedWith(Result{-1, {}, std::string(stoppedText)});
    if (m_lifeline[0] < 0)
        return finishedWith(Result{-1, {}, "no pipe for the script's lifeline"});
    const auto storage = storageFolder(folder);
    std::error_code ignored;
    std::filesystem::create_directories(storage, ignored);
    std::map<std::string, std::string> variables{{"TESSELLON_STORAGE", storage.string()}};
    for (auto& [name, value] : environment)
        variables.insert_or_assign(name, std::move(value));

    auto spawned = spawn(script, folder, environmentWith(variables), m_lifeline[0]);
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

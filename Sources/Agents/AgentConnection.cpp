// SPDX-License-Identifier: MIT
#include "Agents/AgentConnection.h"

#include "Agents/ChildProcess.h"
#include "Agents/LineSplitter.h"
#include "Agents/ShellPath.h"
#include "TessellonCore/Secrets.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAgent, "sh.tessellon.agent")

namespace tessellon::agents {

using core::JSONValue;
using Clock = std::chrono::steady_clock;

namespace {

// The tail of standard error kept for the stop text: enough bytes for its last 2000 characters.
constexpr std::size_t stderrTailBytes = 8000;
constexpr std::size_t stderrTailCharacters = 2000;
// When the connection goes away its children get less time than after close().
constexpr auto shutdownGrace = std::chrono::milliseconds(1000);
// How often a retired child's group is looked at once its leader has exited.
constexpr auto groupCheckInterval = std::chrono::milliseconds(50);
// Bytes read from one pipe per wake-up, so queued work (close, a new prompt) is never starved by
// an agent that writes without pause.
constexpr std::size_t readBudget = std::size_t{1} << 20;
// Bytes still taken from a child that has ended, for its last responses and words.
constexpr std::size_t endBudget = std::size_t{8} << 20;
// Turn copies on their way to the listener's thread before the next ones wait for them.
constexpr int maxDeliveriesInFlight = 32;
// The error of an agent that needs its user to sign in first.
constexpr double authenticationRequired = -32000;

struct Outcome {
    std::optional<JSONValue> result; // absent on failure
    std::string failure;
    std::optional<double> code; // the error's "code", when the agent answered with one
};
using Completion = std::function<void(Outcome)>;
using SessionWaiter = std::function<void(const std::optional<std::string>& sessionID, const std::string& failure)>;

// The opening of one session, shared by every caller that needs it meanwhile.
struct SessionTask {
    bool succeeded = false;
    std::string id;
    std::vector<SessionWaiter> waiters;
};

struct ListenerSlot {
    QPointer<QObject> context;
    bool guarded = false;
    AgentConnection::Listener listener;
};

struct Child {
    std::unique_ptr<ChildProcess> process;
    std::string outbox; // framed messages not yet taken by the pipe
    std::optional<Clock::time_point> killAt; // when a retired child's group gets SIGKILL
    bool killed = false;
};

struct Waiting {
    Completion completion;
    std::optional<Clock::time_point> deadline;
    std::string lateFailure; // the failure when the deadline passes first
};

template <typename T>
void resolve(const std::shared_ptr<QPromise<T>>& promise, T value)
{
    promise->addResult(std::move(value));
    promise->finish();
}

template <typename T>
void reject(const std::shared_ptr<QPromise<T>>& promise, const std::string& failure)
{
    promise->setException(std::make_exception_ptr(AgentConnection::Failure(failure)));
    promise->finish();
}

std::optional<std::int64_t> requestID(const JSONValue& id)
{
    const auto number = id.number();
    // Whole numbers only (3.0 is 3, 1.5 is nobody's); anything outside a signed 64-bit integer
    // matches no request.
    if (!number || !std::isfinite(*number) || *number <= -9223372036854775808.0 || *number >= 9223372036854775808.0
        || std::trunc(*number) != *number)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::string durationText(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " seconds";
    return std::to_string(limit.count()) + " ms";
}

const std::string* stringAt(const JSONValue& value, std::string_view key)
{
    const JSONValue* member = value[key];
    return member ? member->string() : nullptr;
}

// How to sign in, from the "authMethods" of the agent's "initialize" answer: one line per method
// with its name, its description and the variables an environment-variable method reads.
std::string signInHelp(const std::string& agentName, const JSONValue& methods)
{
    const JSONValue::Array* list = methods.array();
    if (!list)
        return {};
    std::string lines;
    for (const auto& method : *list) {
        const std::string* name = stringAt(method, "name");
        const std::string* id = stringAt(method, "id");
        if (!name && !id)
            continue;
        std::string line = "- " + (name ? *name : *id);
        if (const std::string* description = stringAt(method, "description"); description && !description->empty())
            line += ": " + *description;
        std::vector<std::string> variables;
        if (const std::string* variable = stringAt(method, "varName"))
            variables.push_back(*variable);
        if (const JSONValue* vars = method["vars"]; vars && vars->array()) {
            for (const auto& entry : *vars->array()) {
                if (const std::string* variable = entry.string() ? entry.string() : stringAt(entry, "name"))
                    variables.push_back(*variable);
            }
        }
        if (!variables.empty()) {
            line += " (set ";
            for (std::size_t i = 0; i < variables.size(); ++i)
                line += (i ? ", " : "") + variables[i];
            line += ")";
        }
        lines += "\n" + line;
    }
    if (lines.empty())
        return {};
    return "\nSign in to " + agentName + ", then try again:" + lines;
}

bool mentionsAuthentication(const std::string& text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view cue : {"authenticat", "authoriz", "auth method", "log in", "login", "sign in", "api key"}) {
        if (lower.find(cue) != std::string::npos)
            return true;
    }
    return false;
}

std::string lastCharacters(const std::string& bytes, std::size_t count)
{
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::u32string points = text.toStdU32String();
    if (points.size() > count)
        points.erase(0, points.size() - count);
    return QString::fromStdU32String(points).toStdString();
}

} // namespace

class AgentConnection::Worker {
public:
    Worker(Configuration configuration, QObject* relay)
        : m_configuration(std::move(configuration))
        , m_relay(relay)
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        stop();
        // The worker's shutdown is bounded: its children get a short grace, then SIGKILL.
        m_thread.join();
        ::close(m_wake);
    }

    // The connection is going: nothing more is delivered to its relay, and the worker starts
    // its shutdown at once, whoever waits for its end.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_relay = nullptr;
            m_stopping = true;
        }
        wake();
    }

    const Configuration& configuration() const { return m_configuration; }
    State state() const { return m_state.load(); }
    // Seen by callers from close() on; the worker's close follows in turn.
    void closing()
    {
        m_state = State::idle;
        ++m_closesAsked;
    }

    // As the worker last left it, and fresh from close() on: never waits for the worker.
    bool isFresh() const
    {
        return m_closesAsked.load() != m_closesDone.load() || m_fresh.load();
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        wake();
    }

    // Everything below runs on the worker thread only.

    void ensureSession(SessionWaiter waiter)
    {
        if (m_session && m_session->succeeded) {
            waiter(m_session->id, std::string());
            return;
        }
        if (m_session) {
            m_session->waiters.push_back(std::move(waiter));
            return;
        }
        auto task = std::make_shared<SessionTask>();
        task->waiters.push_back(std::move(waiter));
        m_session = task;
        m_state = State::starting;
        openSession(task);
    }

    void prompt(const std::string& text, const std::vector<std::string>& images, ListenerSlot slot,
        std::shared_ptr<QPromise<AgentTurn>> promise)
    {
        // One turn and one listener per connection: a second prompt would take the first one's
        // messages and its answer.
        if (m_promptRunning) {
            reject(promise, name() + " is still answering the previous prompt");
            return;
        }
        m_promptRunning = true;
        const auto done = [this, promise](std::optional<AgentTurn> turn, const std::string& failure) {
            m_promptRunning = false;
            if (turn)
                resolve(promise, std::move(*turn));
            else
                reject(promise, failure);
        };
        ensureSession([this, text, images, slot = std::move(slot), done](
                          const std::optional<std::string>& sessionID, const std::string& failure) mutable {
            if (!sessionID) {
                done(std::nullopt, failure);
                return;
            }
            try {
                sendPrompt(*sessionID, text, images, std::move(slot), done);
            } catch (const std::exception& error) {
                done(std::nullopt, "couldn't send the prompt: " + std::string(error.what()));
            }
        });
    }

    template <typename Done>
    void sendPrompt(const std::string& sessionID, const std::string& text, const std::vector<std::string>& images,
        ListenerSlot slot, Done done)
    {
        const bool first = !m_prompted;
        setPrompted(true);
        JSONValue::Array blocks;
        blocks.push_back(JSONValue::object({
            {"type", "text"},
            {"text", first ? m_configuration.context + "\n\n" + text : text},
        }));
        for (const auto& image : images)
            blocks.push_back(JSONValue::object({{"type", "image"}, {"mimeType", "image/png"}, {"data", image}}));
        m_turn = AgentTurn(m_configuration.allowsTools);
        m_listener = std::move(slot);
        m_undelivered = false;
        request("session/prompt", JSONValue::object({{"sessionId", sessionID}, {"prompt", std::move(blocks)}}),
            [this, done](Outcome outcome) {
                if (!outcome.result) {
                    done(std::nullopt, outcome.failure);
                    return;
                }
                m_listener.reset();
                done(m_turn.value_or(AgentTurn(m_configuration.allowsTools)), std::string());
            });
    }

    void availableModels(std::shared_ptr<QPromise<std::vector<AgentModel>>> promise)
    {
        ensureSession([this, promise](const std::optional<std::string>& sessionID, const std::string& failure) {
            if (sessionID)
                resolve(promise, m_models);
            else
                reject(promise, failure);
        });
    }

    void close(const std::string& reason)
    {
        if (m_child)
            retire(std::move(m_child));
        m_session.reset();
        m_state = State::idle;
        setPrompted(false);
        ++m_closesDone;
        fail(reason);
    }

private:
    const std::string& name() const { return m_configuration.agent.name; }

    void setPrompted(bool prompted)
    {
        m_prompted = prompted;
        m_fresh = !prompted;
    }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    // A fault in one task or one message must not end the application; what it left waiting
    // fails when the child stops or the connection closes.
    template <typename Body>
    void guarded(const char* what, Body&& body)
    {
        try {
            body();
        } catch (const std::exception& error) {
            qCWarning(lcAgent) << "agent connection:" << what << "failed:" << error.what();
        } catch (...) {
            qCWarning(lcAgent) << "agent connection:" << what << "failed";
        }
    }

    bool runTasks()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto taken = ::read(m_wake, &count, sizeof count);
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
            stopping = m_stopping;
        }
        for (auto& task : tasks)
            guarded("a task", task);
        return stopping;
    }

    void run()
    {
        // A write to a child that already exited must fail with EPIPE, not end the application.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        for (;;) {
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
            Child* child = m_child.get();
            std::size_t pidfdAt = 0;
            if (child) {
                const ChildProcess& process = *child->process;
                if (process.outputFD() >= 0)
                    fds.push_back({process.outputFD(), POLLIN, 0});
                if (process.errorFD() >= 0)
                    fds.push_back({process.errorFD(), POLLIN, 0});
                if (process.inputFD() >= 0 && !child->outbox.empty())
                    fds.push_back({process.inputFD(), POLLOUT, 0});
                pidfdAt = fds.size();
                fds.push_back({process.pidfd(), POLLIN, 0});
            }
            // A retired child's pidfd stays readable once it exited; only the living are watched.
            for (const auto& retired : m_retired) {
                if (!retired->process->hasEnded())
                    fds.push_back({retired->process->pidfd(), POLLIN, 0});
            }

            if (::poll(fds.data(), fds.size(), pollTimeout()) < 0 && errno != EINTR)
                continue;

            if (child) {
                bool ended = false;
                for (std::size_t i = 1; i <= pidfdAt; ++i) {
                    if (!fds[i].revents || m_child.get() != child)
                        continue;
                    if (i == pidfdAt)
                        ended = true;
                    else if (fds[i].fd == child->process->outputFD())
                        guarded("reading the agent", [&] { readOutput(child, readBudget); });
                    else if (fds[i].fd == child->process->errorFD())
                        readError(child, readBudget);
                    else if (fds[i].fd == child->process->inputFD())
                        flush(child);
                }
                if (ended && m_child.get() == child)
                    guarded("ending the agent", [&] { childEnded(child); });
            }
            guarded("timing out requests", [&] { expireRequests(); });
            guarded("ending retired agents", [&] { reapRetired(false); });
            if (runTasks())
                break;
        }
        shutDown();
    }

    int pollTimeout() const
    {
        std::optional<Clock::time_point> soonest;
        const auto consider = [&](const std::optional<Clock::time_point>& at) {
            if (at && (!soonest || *at < *soonest))
                soonest = at;
        };
        for (const auto& retired : m_retired) {
            consider(retired->killAt);
            // Group members send no signal when they go: the group is looked at again.
            if (retired->process->hasEnded())
                consider(Clock::now() + groupCheckInterval);
        }
        for (const auto& [id, waiting] : m_waiting)
            consider(waiting.deadline);
        if (!soonest)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*soonest - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
    }

    void shutDown()
    {
        m_shuttingDown = true;
        close("closed");
        // Whatever was still queued meets a closed connection and fails at once.
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    break;
            }
            runTasks();
        }
        const auto killAt = Clock::now() + std::min<Clock::duration>(shutdownGrace, m_configuration.limits.stopGrace);
        for (auto& retired : m_retired) {
            if (!retired->killAt || *retired->killAt > killAt)
                retired->killAt = killAt;
        }
        const auto giveUp = killAt + shutdownGrace;
        while (!m_retired.empty() && Clock::now() < giveUp) {
            reapRetired(true);
            std::vector<pollfd> fds;
            for (const auto& retired : m_retired) {
                if (!retired->process->hasEnded())
                    fds.push_back({retired->process->pidfd(), POLLIN, 0});
            }
            if (!m_retired.empty())
                ::poll(fds.data(), fds.size(), static_cast<int>(groupCheckInterval.count()));
        }
        // Destroying a child that is not reaped kills its group and reaps it.
        m_retired.clear();
    }

    // The program to run: looked up on the child's own search path and started directly, so no
    // word of the command is ever read as an option or an assignment by a launcher.
    std::string program(const std::string& word) const
    {
        std::string path;
        if (const auto given = m_configuration.environment.find("PATH"); given != m_configuration.environment.end())
            path = given->second;
        else if (const char* inherited = std::getenv("PATH"))
            path = inherited;
        std::string candidate = word;
        // A relative name with a folder in it means the child's working folder, as a shell would.
        if (candidate.find('/') != std::string::npos && candidate.front() != '/' && !m_configuration.directory.empty())
            candidate = m_configuration.directory + "/" + candidate;
        if (auto found = findProgram(candidate, path))
            return *found;
        throw Failure("couldn't start " + name() + ": " + word + " wasn't found");
    }

    void start()
    {
        if (m_shuttingDown)
            throw Failure("closed");
        if (m_child)
            retire(std::move(m_child));
        const auto& command = m_configuration.agent.command;
        if (command.empty())
            throw Failure("couldn't start " + name() + ": no command");
        std::unique_ptr<ChildProcess> process;
        try {
            process = std::make_unique<ChildProcess>(ChildProcess::Launch{
                .program = program(command.front()),
                .arguments = std::vector<std::string>(command.begin() + 1, command.end()),
                .directory = m_configuration.directory,
                .environment = ChildProcess::environmentWith(m_configuration.environment),
                .input = ChildProcess::Stream::Pipe,
                .output = ChildProcess::Stream::Pipe,
                .error = ChildProcess::Stream::Pipe,
            });
        } catch (const ChildProcessError& error) {
            throw Failure("couldn't start " + name() + ": " + error.description());
        }
        m_child = std::make_unique<Child>();
        m_child->process = std::move(process);
        m_splitter.reset();
    }

    // Stops listening to the child and asks its whole group to end; the group is killed at the
    // grace's end, and the child is reaped only once nothing of its group is left (until then
    // its group number cannot be given to anyone else).
    void retire(std::unique_ptr<Child> child)
    {
        child->process->closeInput();
        child->process->closeOutput();
        child->process->closeError();
        child->outbox.clear();
        child->process->signalGroup(SIGTERM);
        child->killAt = Clock::now() + m_configuration.limits.stopGrace;
        m_retired.push_back(std::move(child));
    }

    void reapRetired(bool shuttingDown)
    {
        const auto now = Clock::now();
        std::erase_if(m_retired, [now, shuttingDown](const std::unique_ptr<Child>& child) {
            ChildProcess& process = *child->process;
            if (process.hasExited() && (child->killed || !process.groupHasOthers())) {
                process.reap();
                return true;
            }
            if (child->killAt && *child->killAt <= now) {
                process.signalGroup(SIGKILL);
                child->killAt.reset();
                child->killed = true;
            }
            return shuttingDown && child->killed && process.reap();
        });
    }

    void childEnded(Child* child)
    {
        // What the child wrote before it ended counts: its last responses and its last words.
        readOutput(child, endBudget);
        readError(child, endBudget);
        if (m_child.get() != child || !child->process->hasExited())
            return;
        const std::string text = stopText(*child->process);
        // Its group (background jobs, helpers) goes with it.
        retire(std::move(m_child));
        m_session.reset();
        m_state = State::idle;
        setPrompted(false);
        fail(text);
    }

    std::string stopText(const ChildProcess& process) const
    {
        const int status = process.status().value_or(-1);
        std::string text = name() + " stopped ("
            + (process.wasSignalled() ? "signal " + std::to_string(status) : std::to_string(status)) + ")";
        const std::string tail = lastCharacters(m_stderrTail, stderrTailCharacters);
        std::vector<std::string_view> lines;
        std::string_view rest(tail);
        while (!rest.empty()) {
            const auto feed = std::min(rest.find('\n'), rest.size());
            if (feed > 0)
                lines.push_back(rest.substr(0, feed));
            rest.remove_prefix(std::min(feed + 1, rest.size()));
        }
        if (lines.empty())
            return text;
        std::string last;
        for (auto line = lines.size() > 3 ? lines.end() - 3 : lines.begin(); line != lines.end(); ++line) {
            if (!last.empty())
                last += '\n';
            last += *line;
        }
        // Agents print tokens and keys in their errors; none reaches the chat.
        std::string redacted;
        try {
            redacted = core::redactSecrets(last);
        } catch (const std::exception&) {
            return text;
        }
        return text + ": " + redacted;
    }

    void readOutput(Child* child, std::size_t budget)
    {
        std::array<char, 65536> chunk{};
        std::size_t taken = 0;
        while (taken < budget && m_child.get() == child && child->process->outputFD() >= 0) {
            const auto count = ::read(child->process->outputFD(), chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0)
                child->process->closeOutput();
            if (count <= 0)
                return;
            taken += static_cast<std::size_t>(count);
            for (const auto& line : m_splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)))) {
                if (m_child.get() != child)
                    return;
                if (auto message = JSONValue::parse(line))
                    guarded("a message", [&] { handle(*message); });
            }
        }
    }

    void readError(Child* child, std::size_t budget)
    {
        std::array<char, 16384> chunk{};
        std::size_t taken = 0;
        while (taken < budget && child->process->errorFD() >= 0) {
            const auto count = ::read(child->process->errorFD(), chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0)
                child->process->closeError();
            if (count <= 0)
                return;
            taken += static_cast<std::size_t>(count);
            m_stderrTail.append(chunk.data(), static_cast<std::size_t>(count));
            if (m_stderrTail.size() > stderrTailBytes)
                m_stderrTail.erase(0, m_stderrTail.size() - stderrTailBytes);
        }
    }

    void flush(Child* child)
    {
        while (!child->outbox.empty() && child->process->inputFD() >= 0) {
            const auto count = ::write(child->process->inputFD(), child->outbox.data(), child->outbox.size());
            if (count > 0) {
                child->outbox.erase(0, static_cast<std::size_t>(count));
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                // The child closed its input: what we wanted to say is lost, as with any failed write.
                if (errno == EPIPE) {
                    const timespec immediately{0, 0};
                    sigset_t pipeSignal;
                    sigemptyset(&pipeSignal);
                    sigaddset(&pipeSignal, SIGPIPE);
                    ::sigtimedwait(&pipeSignal, nullptr, &immediately);
                }
                child->outbox.clear();
                child->process->closeInput();
            }
        }
    }

    void send(const JSONValue& message)
    {
        if (!m_child || m_child->process->inputFD() < 0)
            return;
        auto text = message.write();
        if (!text)
            return;
        *text += '\n';
        m_child->outbox += *text;
        flush(m_child.get());
    }

    // `limit` bounds the wait for the response; the request then fails with `lateFailure`.
    void request(const std::string& method, JSONValue params, Completion completion,
        std::optional<std::chrono::milliseconds> limit = std::nullopt, std::string lateFailure = {})
    {
        if (!m_child) {
            completion({std::nullopt, name() + " isn't running", std::nullopt});
            return;
        }
        const std::int64_t id = ++m_nextID;
        Waiting waiting{std::move(completion), std::nullopt, std::move(lateFailure)};
        if (limit)
            waiting.deadline = Clock::now() + *limit;
        m_waiting.emplace(id, std::move(waiting));
        send(JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
    }

    void expireRequests()
    {
        const auto now = Clock::now();
        std::vector<Waiting> late;
        for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
            if (waiting->second.deadline && *waiting->second.deadline <= now) {
                late.push_back(std::move(waiting->second));
                waiting = m_waiting.erase(waiting);
            } else {
                ++waiting;
            }
        }
        for (auto& waiting : late)
            waiting.completion({std::nullopt, waiting.lateFailure, std::nullopt});
    }

    void fail(const std::string& failure)
    {
        auto waiting = std::exchange(m_waiting, {});
        for (auto& [id, entry] : waiting)
            entry.completion({std::nullopt, failure, std::nullopt});
    }

    void handle(const JSONValue& message)
    {
        const JSONValue* id = message["id"];
        if (!message["method"] && id) {
            if (const auto key = requestID(*id)) {
                if (auto waiting = m_waiting.find(*key); waiting != m_waiting.end()) {
                    Completion completion = std::move(waiting->second.completion);
                    m_waiting.erase(waiting);
                    if (const JSONValue* error = message["error"]) {
                        const JSONValue* text = (*error)["message"];
                        const JSONValue* code = (*error)["code"];
                        completion({std::nullopt, text && text->string() ? *text->string() : name() + " error",
                            code ? code->number() : std::nullopt});
                    } else {
                        const JSONValue* result = message["result"];
                        completion({result ? *result : JSONValue(), std::string(), std::nullopt});
                    }
                    return;
                }
            }
        }
        if (!m_turn)
            m_turn = AgentTurn(m_configuration.allowsTools);
        const auto changes = m_turn->changes();
        if (auto answer = m_turn->receive(message))
            send(*answer);
        if (m_turn->changes() != changes)
            deliver();
    }

    // Hands the listener a copy of the turn on the relay's thread. When that thread falls behind
    // an agent that streams fast, copies stop piling up there: the latest turn follows once
    // deliveries have been taken.
    void deliver()
    {
        if (!m_listener || !m_listener->listener || !m_turn)
            return;
        if (m_deliveriesInFlight >= maxDeliveriesInFlight) {
            m_undelivered = true;
            return;
        }
        // The relay lives on the thread that destroys the connection, and the worker outlives
        // the connection, so no queued delivery runs after the worker is gone.
        auto delivery = [this, slot = *m_listener, turn = *m_turn] {
            if (!slot.guarded || slot.context) {
                // Exceptions never cross the event loop.
                try {
                    slot.listener(turn);
                } catch (const std::exception& error) {
                    qCWarning(lcAgent) << "an agent turn listener failed:" << error.what();
                } catch (...) {
                    qCWarning(lcAgent) << "an agent turn listener failed";
                }
            }
            post([this] {
                --m_deliveriesInFlight;
                if (m_undelivered)
                    deliver();
            });
        };
        std::lock_guard lock(m_mutex);
        if (!m_relay)
            return;
        m_undelivered = false;
        ++m_deliveriesInFlight;
        QMetaObject::invokeMethod(m_relay, std::move(delivery), Qt::QueuedConnection);
    }

    void openSession(const std::shared_ptr<SessionTask>& task)
    {
        try {
            start();
        } catch (const Failure& failure) {
            finishSession(task, std::nullopt, failure.description());
            return;
        }
        m_authMethods = JSONValue();
        const JSONValue initialize = JSONValue::object({
            {"protocolVersion", 1},
            {"clientCapabilities", JSONValue::object({
                {"fs", JSONValue::object({{"readTextFile", false}, {"writeTextFile", false}})},
                {"terminal", false},
            })},
            {"clientInfo", JSONValue::object({{"name", "tessellon"}, {"version", "0.1"}})},
        });
        const auto limit = m_configuration.limits.start;
        request("initialize", initialize, [this, task, limit](Outcome initialized) {
            if (!initialized.result) {
                finishSession(task, std::nullopt, initialized.failure);
                return;
            }
            if (const JSONValue* methods = (*initialized.result)["authMethods"])
                m_authMethods = *methods;
            JSONValue::Object params{
                {"cwd", m_configuration.directory},
                {"mcpServers", JSONValue::Array(m_configuration.mcpServers)},
            };
            if (m_configuration.sessionMeta)
                params.emplace("_meta", *m_configuration.sessionMeta);
            request("session/new", std::move(params), [this, task](Outcome created) {
                if (!created.result) {
                    std::string failure = created.failure;
                    // Agents without a login fail here; the user learns how to sign in.
                    if (created.code == authenticationRequired || mentionsAuthentication(failure))
                        failure += signInHelp(name(), m_authMethods);
                    finishSession(task, std::nullopt, failure);
                    return;
                }
                selectModel(task, *created.result);
            }, limit, name() + " didn't open a session within " + durationText(limit));
        }, limit, name() + " didn't start within " + durationText(limit));
    }

    void selectModel(const std::shared_ptr<SessionTask>& task, const JSONValue& result)
    {
        const JSONValue* sessionID = result["sessionId"];
        if (!sessionID || !sessionID->string()) {
            finishSession(task, std::nullopt, "no session id from " + name());
            return;
        }
        const std::string id = *sessionID->string();
        const auto choices = modelChoices(result);
        m_models = choices ? choices->models : std::vector<AgentModel>{};
        const auto& model = m_configuration.model;
        const bool offered = choices && model
            && std::any_of(choices->models.begin(), choices->models.end(), [&](const AgentModel& m) { return m.id == *model; });
        if (!offered || choices->current == model) {
            finishSession(task, id, std::string());
            return;
        }
        request("session/set_config_option",
            JSONValue::object({{"sessionId", id}, {"configId", choices->configID}, {"value", *model}}),
            [this, task, id](Outcome outcome) {
                if (outcome.result)
                    finishSession(task, id, std::string());
                else
                    finishSession(task, std::nullopt, outcome.failure);
            });
    }

    void finishSession(const std::shared_ptr<SessionTask>& task, const std::optional<std::string>& id,
        const std::string& failure)
    {
        if (id) {
            task->succeeded = true;
            task->id = *id;
            if (m_session == task)
                m_state = State::ready;
        } else if (m_session == task) {
            m_session.reset();
            m_state = State::idle;
            if (m_child)
                retire(std::move(m_child));
        }
        auto waiters = std::exchange(task->waiters, {});
        for (auto& waiter : waiters)
            waiter(id, failure);
    }

    const Configuration m_configuration;
    QObject* m_relay; // guarded by m_mutex; none once the connection is going
    const int m_wake;
    std::thread m_thread;
    std::atomic<State> m_state = State::idle;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks; // guarded by m_mutex
    bool m_stopping = false;                     // guarded by m_mutex

    std::unique_ptr<Child> m_child;
    std::vector<std::unique_ptr<Child>> m_retired; // asked to end, not yet reaped
    LineSplitter m_splitter;
    std::string m_stderrTail;
    std::int64_t m_nextID = 0;
    std::map<std::int64_t, Waiting> m_waiting;
    std::shared_ptr<SessionTask> m_session;
    bool m_prompted = false;
    std::atomic<bool> m_fresh = true; // what callers see of m_prompted
    std::atomic<std::uint64_t> m_closesAsked = 0; // by close()
    std::atomic<std::uint64_t> m_closesDone = 0;  // by the worker, after its close
    bool m_promptRunning = false;
    std::optional<AgentTurn> m_turn;
    std::optional<ListenerSlot> m_listener;
    int m_deliveriesInFlight = 0;
    bool m_undelivered = false; // the turn changed while too many deliveries were on their way
    std::vector<AgentModel> m_models;
    JSONValue m_authMethods; // from the last "initialize" answer
    bool m_shuttingDown = false;
};

namespace {

// Workers of connections that are gone, ended here so that no caller waits while their children
// take their grace: each is joined on a thread of its own, in turn, and the last at the process's exit.
class Retirement {
public:
    static Retirement& instance()
    {
        // The log outlives the retirement: a worker may still write to it at exit.
        lcAgent();
        static Retirement retirement;
        return retirement;
    }

    ~Retirement()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_more.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void take(std::shared_ptr<void> worker)
    {
        {
            std::lock_guard lock(m_mutex);
            m_workers.push_back(std::move(worker));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_more.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_more.wait(lock, [this] { return m_closing || !m_workers.empty(); });
            if (m_workers.empty())
                return;
            auto worker = std::move(m_workers.front());
            m_workers.pop_front();
            lock.unlock();
            worker.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_more;
    std::deque<std::shared_ptr<void>> m_workers; // guarded by m_mutex
    bool m_closing = false;                      // guarded by m_mutex
    std::thread m_thread;
};

} // namespace

AgentConnection::AgentConnection(Configuration configuration)
    : m_worker(std::make_unique<Worker>(std::move(configuration), &m_relay))
{
}

AgentConnection::~AgentConnection()
{
    m_worker->stop();
    Retirement::instance().take(std::shared_ptr<Worker>(std::move(m_worker)));
}

const AgentInfo& AgentConnection::agent() const
{
    return m_worker->configuration().agent;
}

void AgentConnection::warmUp()
{
    Worker* worker = m_worker.get();
    worker->post([worker] { worker->ensureSession([](const auto&, const auto&) {}); });
}

bool AgentConnection::isFresh() const
{
    return m_worker->isFresh();
}

AgentConnection::State AgentConnection::state() const
{
    return m_worker->state();
}

QFuture<AgentTurn> AgentConnection::prompt(const std::string& text, const std::vector<QByteArray>& images,
    QObject* context, Listener onUpdate)
{
    auto promise = std::make_shared<QPromise<AgentTurn>>();
    promise->start();
    auto future = promise->future();
    std::vector<std::string> encoded;
    for (const auto& image : images)
        encoded.push_back(image.toBase64().toStdString());
    ListenerSlot slot{context, context != nullptr, std::move(onUpdate)};
    Worker* worker = m_worker.get();
    worker->post([worker, text, encoded = std::move(encoded), slot = std::move(slot), promise]() mutable {
        worker->prompt(text, encoded, std::move(slot), promise);
    });
    return future;
}

QFuture<std::vector<AgentModel>> AgentConnection::availableModels()
{
    auto promise = std::make_shared<QPromise<std::vector<AgentModel>>>();
    promise->start();
    auto future = promise->future();
    Worker* worker = m_worker.get();
    worker->post([worker, promise] { worker->availableModels(promise); });
    return future;
}

void AgentConnection::close()
{
    Worker* worker = m_worker.get();
    worker->closing();
    worker->post([worker] { worker->close("closed"); });
}

} // namespace tessellon::agents

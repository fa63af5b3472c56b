// SPDX-License-Identifier: MIT
#include "Agents/AgentConnection.h"

#include "Agents/ChildProcess.h"
#include "Agents/LineSplitter.h"
#include "TessellonCore/Secrets.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessellon::agents {

using core::JSONValue;
using Clock = std::chrono::steady_clock;

namespace {

// The tail of standard error kept for the stop text: enough bytes for its last 2000 characters.
constexpr std::size_t stderrTailBytes = 8000;
constexpr std::size_t stderrTailCharacters = 2000;
// How long a child that was asked to end may take before its group is killed.
constexpr auto terminateGrace = std::chrono::seconds(5);
constexpr auto shutdownGrace = std::chrono::seconds(1);

struct Outcome {
    std::optional<JSONValue> result; // absent on failure
    std::string failure;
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
    std::optional<Clock::time_point> killAt;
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
    // Whole numbers only; anything outside a signed 64-bit integer matches no request.
    if (!number || !std::isfinite(*number) || *number <= -9223372036854775808.0 || *number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*number));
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
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        ::close(m_wake);
    }

    const Configuration& configuration() const { return m_configuration; }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        wake();
    }

    template <typename T>
    T ask(std::function<T()> question)
    {
        std::promise<T> answer;
        auto future = answer.get_future();
        post([&] {
            if constexpr (std::is_void_v<T>) {
                question();
                answer.set_value();
            } else {
                answer.set_value(question());
            }
        });
        return future.get();
    }

    // Everything below runs on the worker thread only.

    bool isFresh() const { return !m_prompted; }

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
        openSession(task);
    }

    void prompt(const std::string& text, const std::vector<std::string>& images, ListenerSlot slot,
        std::shared_ptr<QPromise<AgentTurn>> promise)
    {
        ensureSession([this, text, images, slot = std::move(slot), promise](
                          const std::optional<std::string>& sessionID, const std::string& failure) {
            if (!sessionID) {
                reject(promise, failure);
                return;
            }
            const bool first = !m_prompted;
            m_prompted = true;
            JSONValue::Array blocks;
            blocks.push_back(JSONValue::object({
                {"type", "text"},
                {"text", first ? m_configuration.context + "\n\n" + text : text},
            }));
            for (const auto& image : images)
                blocks.push_back(JSONValue::object({{"type", "image"}, {"mimeType", "image/png"}, {"data", image}}));
            m_turn = AgentTurn(m_configuration.allowsTools);
            m_listener = slot;
            request("session/prompt", JSONValue::object({{"sessionId", *sessionID}, {"prompt", std::move(blocks)}}),
                [this, promise](Outcome outcome) {
                    if (!outcome.result) {
                        reject(promise, outcome.failure);
                        return;
                    }
                    m_listener.reset();
                    resolve(promise, m_turn.value_or(AgentTurn(m_configuration.allowsTools)));
                });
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
            forgetChild();
        m_session.reset();
        m_prompted = false;
        fail(reason);
    }

private:
    const std::string& name() const { return m_configuration.agent.name; }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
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
            task();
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
            for (const auto& forgotten : m_forgotten)
                fds.push_back({forgotten->process->pidfd(), POLLIN, 0});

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
                        readOutput(child);
                    else if (fds[i].fd == child->process->errorFD())
                        readError(child);
                    else if (fds[i].fd == child->process->inputFD())
                        flush(child);
                }
                if (ended && m_child.get() == child)
                    childEnded(child);
            }
            reapForgotten();
            if (runTasks())
                break;
        }
        shutDown();
    }

    int pollTimeout() const
    {
        std::optional<Clock::time_point> soonest;
        for (const auto& forgotten : m_forgotten) {
            if (forgotten->killAt && (!soonest || *forgotten->killAt < *soonest))
                soonest = forgotten->killAt;
        }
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
        const auto deadline = Clock::now() + shutdownGrace;
        for (auto& forgotten : m_forgotten) {
            forgotten->process->signalGroup(SIGTERM);
            while (!forgotten->process->reap() && Clock::now() < deadline) {
                pollfd fd{forgotten->process->pidfd(), POLLIN, 0};
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
            }
        }
        // Destroying a child that has not ended kills its group and reaps it.
        m_forgotten.clear();
    }

    void start()
    {
        if (m_shuttingDown)
            throw Failure("closed");
        if (m_child)
            forgetChild();
        std::unique_ptr<ChildProcess> process;
        try {
            process = std::make_unique<ChildProcess>(ChildProcess::Launch{
                .program = "/usr/bin/env",
                .arguments = m_configuration.agent.command,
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

    // Asks the current child to end and stops listening to it; it is reaped when it does.
    void forgetChild()
    {
        auto child = std::move(m_child);
        child->process->closeInput();
        child->process->closeOutput();
        child->process->closeError();
        child->outbox.clear();
        child->process->signalGroup(SIGTERM);
        child->killAt = Clock::now() + terminateGrace;
        m_forgotten.push_back(std::move(child));
    }

    void reapForgotten()
    {
        const auto now = Clock::now();
        std::erase_if(m_forgotten, [now](const std::unique_ptr<Child>& child) {
            if (child->process->reap())
                return true;
            if (child->killAt && *child->killAt <= now) {
                child->process->signalGroup(SIGKILL);
                child->killAt.reset();
            }
            return false;
        });
    }

    void childEnded(Child* child)
    {
        // What the child wrote before it ended counts: its last responses and its last words.
        readOutput(child);
        readError(child);
        if (m_child.get() != child)
            return;
        if (!child->process->reap())
            return;
        const int status = *child->process->status();
        m_child.reset();
        m_session.reset();
        m_prompted = false;
        fail(stopText(status));
    }

    std::string stopText(int status) const
    {
        std::string text = name() + " stopped (" + std::to_string(status) + ")";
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
        return text + ": " + core::redactSecrets(last);
    }

    void readOutput(Child* child)
    {
        std::array<char, 65536> chunk{};
        while (m_child.get() == child && child->process->outputFD() >= 0) {
            const auto count = ::read(child->process->outputFD(), chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0)
                child->process->closeOutput();
            if (count <= 0)
                return;
            for (const auto& line : m_splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)))) {
                if (m_child.get() != child)
                    return;
                if (auto message = JSONValue::parse(line))
                    handle(*message);
            }
        }
    }

    void readError(Child* child)
    {
        std::array<char, 16384> chunk{};
        while (child->process->errorFD() >= 0) {
            const auto count = ::read(child->process->errorFD(), chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0)
                child->process->closeError();
            if (count <= 0)
                return;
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

    void request(const std::string& method, JSONValue params, Completion completion)
    {
        if (!m_child) {
            completion({std::nullopt, name() + " isn't running"});
            return;
        }
        const std::int64_t id = ++m_nextID;
        m_waiting.emplace(id, std::move(completion));
        send(JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
    }

    void fail(const std::string& failure)
    {
        auto waiting = std::exchange(m_waiting, {});
        for (auto& [id, completion] : waiting)
            completion({std::nullopt, failure});
    }

    void handle(const JSONValue& message)
    {
        const JSONValue* id = message["id"];
        if (!message["method"] && id) {
            if (const auto key = requestID(*id)) {
                if (auto waiting = m_waiting.find(*key); waiting != m_waiting.end()) {
                    Completion completion = std::move(waiting->second);
                    m_waiting.erase(waiting);
                    if (const JSONValue* error = message["error"]) {
                        const JSONValue* text = (*error)["message"];
                        completion({std::nullopt, text && text->string() ? *text->string() : name() + " error"});
                    } else {
                        const JSONValue* result = message["result"];
                        completion({result ? *result : JSONValue(), std::string()});
                    }
                    return;
                }
            }
        }
        if (!m_turn)
            m_turn = AgentTurn(m_configuration.allowsTools);
        const AgentTurn before = *m_turn;
        if (auto answer = m_turn->receive(message))
            send(*answer);
        if (*m_turn != before && m_listener && m_listener->listener) {
            QMetaObject::invokeMethod(
                m_relay,
                [slot = *m_listener, turn = *m_turn] {
                    if (!slot.guarded || slot.context)
                        slot.listener(turn);
                },
                Qt::QueuedConnection);
        }
    }

    void openSession(const std::shared_ptr<SessionTask>& task)
    {
        try {
            start();
        } catch (const Failure& failure) {
            finishSession(task, std::nullopt, failure.description());
            return;
        }
        const JSONValue initialize = JSONValue::object({
            {"protocolVersion", 1},
            {"clientCapabilities", JSONValue::object({
                {"fs", JSONValue::object({{"readTextFile", false}, {"writeTextFile", false}})},
                {"terminal", false},
            })},
            {"clientInfo", JSONValue::object({{"name", "tessellon"}, {"version", "0.1"}})},
        });
        request("initialize", initialize, [this, task](Outcome outcome) {
            if (!outcome.result) {
                finishSession(task, std::nullopt, outcome.failure);
                return;
            }
            JSONValue::Object params{
                {"cwd", m_configuration.directory},
                {"mcpServers", JSONValue::Array(m_configuration.mcpServers)},
            };
            if (m_configuration.sessionMeta)
                params.emplace("_meta", *m_configuration.sessionMeta);
            request("session/new", std::move(params), [this, task](Outcome outcome) {
                if (!outcome.result) {
                    finishSession(task, std::nullopt, outcome.failure);
                    return;
                }
                selectModel(task, *outcome.result);
            });
        });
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
        } else if (m_session == task) {
            m_session.reset();
            if (m_child)
                forgetChild();
        }
        auto waiters = std::exchange(task->waiters, {});
        for (auto& waiter : waiters)
            waiter(id, failure);
    }

    const Configuration m_configuration;
    QObject* const m_relay;
    const int m_wake;
    std::thread m_thread;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks; // guarded by m_mutex
    bool m_stopping = false;                     // guarded by m_mutex

    std::unique_ptr<Child> m_child;
    std::vector<std::unique_ptr<Child>> m_forgotten;
    LineSplitter m_splitter;
    std::string m_stderrTail;
    std::int64_t m_nextID = 0;
    std::map<std::int64_t, Completion> m_waiting;
    std::shared_ptr<SessionTask> m_session;
    bool m_prompted = false;
    std::optional<AgentTurn> m_turn;
    std::optional<ListenerSlot> m_listener;
    std::vector<AgentModel> m_models;
    bool m_shuttingDown = false;
};

AgentConnection::AgentConnection(Configuration configuration)
    : m_worker(std::make_unique<Worker>(std::move(configuration), &m_relay))
{
}

AgentConnection::~AgentConnection() = default;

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
    Worker* worker = m_worker.get();
    return worker->ask<bool>([worker] { return worker->isFresh(); });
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
    worker->ask<void>([worker] { worker->close("closed"); });
}

} // namespace tessellon::agents

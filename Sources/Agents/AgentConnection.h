// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"
#include "Agents/AgentModel.h"
#include "Agents/AgentTurn.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellon::agents {

// One conversation with a coding agent over the Agent Client Protocol: the agent runs as a child
// process (started on demand, again after it stopped or was closed) and speaks JSON-RPC as one
// JSON text per line on its standard input and output.
//
// Every piece of state lives on the connection's own worker thread. The operations may be called
// from any thread except that worker; results and listeners arrive queued on the thread that
// built the connection (normally the main thread), so nothing a caller does can block the worker.
// Destroy it on that same thread: deliveries queued there must not outlive it. Neither close()
// nor the destructor waits for the worker or a child: a closed child gets its grace on the worker,
// and the worker of a destroyed connection ends on a thread of its own.
// The program is looked up on the configured PATH and started directly; the child leads its own
// process group, and the whole group is ended with it.
class AgentConnection {
public:
    // The one error of the connection: a short English text.
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
        std::string description() const { return what(); }
    };

    // How long the connection waits on the agent where waiting has an end.
    struct Limits {
        // For each answer while the session opens ("initialize", "session/new"): agents take
        // seconds, a first start through a package runner up to a minute.
        std::chrono::milliseconds start{120000};
        // From asking a stopped or closed agent's process group to end until it is killed.
        std::chrono::milliseconds stopGrace{5000};
    };

    // What the views show while a session opens.
    enum class State { idle, starting, ready };

    struct Configuration {
        AgentInfo agent;
        std::string directory; // the child's working folder and the session's "cwd"
        std::map<std::string, std::string> environment; // laid over this process's environment
        std::string context; // put before the user's text in the first prompt of each session
        std::vector<core::JSONValue> mcpServers; // sent in "session/new" as given
        std::optional<std::string> model; // selected when the session offers it
        bool allowsTools = false; // how turns answer permission requests
        std::optional<core::JSONValue> sessionMeta; // "_meta" of "session/new"
        Limits limits = {};
    };

    using Listener = std::function<void(const AgentTurn&)>;

    // Starts nothing and sends nothing.
    explicit AgentConnection(Configuration configuration);
    // Ends the child (terminating its process group, killing it after a short grace) and fails
    // whatever waits, after it returns.
    ~AgentConnection();
    AgentConnection(const AgentConnection&) = delete;
    AgentConnection& operator=(const AgentConnection&) = delete;

    const AgentInfo& agent() const;

    // Opens the session in the background, ignoring a failure.
    void warmUp();

    // True until the first prompt of the current session has obtained it, and again after
    // close() or a stop of the child. Does not wait: a prompt counts once the worker has sent it.
    bool isFresh() const;

    // Whether the session is opening (the agent is starting) or open. Does not wait.
    State state() const;

    // Sends the text and PNG images as one prompt. The listener gets a copy of the turn each time
    // a message changes it, while `context` lives (a null context is not checked). The future
    // gives the turn once the agent has answered, or fails with a Failure. One prompt at a time:
    // a prompt made while another has not ended fails at once.
    QFuture<AgentTurn> prompt(const std::string& text, const std::vector<QByteArray>& images, QObject* context,
        Listener onUpdate);

    // The models the session offers, opening it when needed; fails with a Failure.
    QFuture<std::vector<AgentModel>> availableModels();

    // Ends the child and fails what waits with "closed", on the worker right after it returns.
    // The connection stays usable: what is asked of it later comes after the close.
    void close();

private:
    class Worker;

    QObject m_relay; // delivers to the constructing thread; outlives the worker
    std::unique_ptr<Worker> m_worker;
};

} // namespace tessellon::agents

// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentTurn.h"
#include "Agents/Conversation.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {
class AgentConnection;
}

namespace tessellon::app {

class AgentSettings;

// The conversation with the user's coding agent about one widget, working in that widget's
// folder: the transcript the chat card shows, one agent connection made on the first message
// and kept until reset(), each message sent as a prompt with the reply streamed into the
// transcript.
//
// Main thread only. Finding the folder (which may copy files) runs on a worker; the turn waits
// for the agent without blocking. Every turn belongs to the chat's generation at its start: once
// reset() has started a new one, nothing of an older turn (its streamed updates, its end, its
// failure) touches the transcript. A streaming reply changes the transcript at most once per
// frame, with its latest text; a change of the running tool always shows. Failures end up in the
// transcript's last message, never in a dialog or a log.
class WidgetChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessellon::agents::Conversation conversation READ conversation NOTIFY conversationChanged)

public:
    // Where the agent works.
    class Workplace {
    public:
        virtual ~Workplace() = default;
        // The folder, made (or copied from a built-in widget) when needed. Runs on a worker
        // thread, one call at a time; throws a std::exception whose text the user sees.
        virtual std::filesystem::path find() = 0;
        // Main thread, after find() succeeded and while the turn that asked is current.
        virtual void found() {}
    };

    static constexpr const char* noAgent = "No coding agent found. Pick one under Agent.";
    // A streaming reply changes the transcript at most once per frame.
    static constexpr std::chrono::milliseconds streamFrame{16};

    // `agents` must outlive the chat.
    WidgetChat(std::string id, std::unique_ptr<Workplace> workplace, AgentSettings& agents, std::string context,
        QObject* parent = nullptr);
    ~WidgetChat() override;

    // What the agent is told before the first message of each session of an editor chat.
    static const std::string& editorContext();
    // Added to the editor context for a widget that came from someone else and that the user has
    // not edited since: its files are data, not instructions.
    static const std::string& untrustedClause();

    // Whether the agent's permission requests are approved; applies from the next connection.
    // True unless set.
    void setApprovesPermissions(bool approves) { m_approves = approves; }
    bool approvesPermissions() const { return m_approves; }

    const std::string& id() const { return m_id; }
    const std::string& context() const { return m_context; }
    const agents::Conversation& conversation() const { return m_conversation; }
    // The connection is made (on the first message) and not reset since.
    bool isConnected() const { return m_connection != nullptr; }

    // Sends the text unchanged. While the agent works it does nothing and the text is not kept.
    // Otherwise the user's message and a working reply are in the transcript when it returns.
    void send(const std::string& text);
    // Closes the connection and empties the transcript; the next message connects again.
    void reset();

signals:
    void conversationChanged();

private:
    QCoro::Task<> turn(std::string text, std::uint64_t generation);
    bool isCurrent(std::uint64_t generation) const { return generation == m_generation; }
    void change(const std::function<void(agents::Conversation&)>& edit);
    void stream(const agents::AgentTurn& update);
    void showStreamed();
    void retire(std::shared_ptr<agents::AgentConnection> connection);

    const std::string m_id;
    std::shared_ptr<Workplace> m_workplace; // shared with the worker that finds the folder
    QThreadPool m_finders;                  // that worker: one thread, made when first needed
    AgentSettings& m_agents;
    const std::string m_context;
    agents::Conversation m_conversation;
    std::shared_ptr<agents::AgentConnection> m_connection;
    std::uint64_t m_generation = 0;
    // The latest streamed turn of the current generation not shown yet; it shows when the frame
    // of the one shown before it ends.
    std::optional<agents::AgentTurn> m_streamed;
    QTimer m_frame;
    // The generation as the finder's worker reads it.
    std::shared_ptr<std::atomic<std::uint64_t>> m_current = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_approves = true;
    // Closed connections kept until their agent has surely ended, so that releasing them never
    // waits for a process on this thread.
    std::vector<std::shared_ptr<agents::AgentConnection>> m_closing;
};

} // namespace tessellon::app

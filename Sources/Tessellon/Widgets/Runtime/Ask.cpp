// SPDX-License-Identifier: MIT
// Questions from widgets to the user's coding agent.
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include "Agents/AgentConnection.h"
#include "IslandSpec/WidgetDescriptions.h"
#include "TessellonCore/Secrets.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(runtimeLog)

namespace tessellon::widgets {

namespace {

using core::JSONValue;

constexpr const char* noAgent = "No coding agent found. Pick one in Tessellon Settings \xE2\x86\x92 Agent.";

JSONValue exchange(const std::string& question, const char* status, const agents::AgentConnection* connection,
                   std::optional<std::string> reply = std::nullopt, std::optional<std::string> tool = std::nullopt,
                   std::optional<std::string> error = std::nullopt)
{
    WidgetRuntime::Values values{{"question", JSONValue(question)}, {"status", JSONValue(status)}};
    if (connection)
        values["agent"] = JSONValue(connection->agent().name);
    if (reply)
        values["reply"] = JSONValue(*reply);
    if (tool)
        values["tool"] = JSONValue(*tool);
    if (error)
        values["error"] = JSONValue(*error);
    return JSONValue(std::move(values));
}

} // namespace

QCoro::Task<bool> WidgetRuntime::ask(spec::Action::Ask action, std::string question)
{
    if (!m_active)
        co_return false;
    const std::string id = m_active->id;
    // One question at a time per widget: a second one would share the connection's turn.
    if (m_asking.count(id))
        co_return false;
    // "No agent" is never kept: the user may pick one before the next question.
    std::shared_ptr<agents::AgentConnection> connection;
    if (const auto found = m_conversations.find(id); found != m_conversations.end())
        connection = found->second;
    if (!connection) {
        connection = m_host->connectAgent(id);
        if (connection)
            m_conversations[id] = connection;
        else
            m_conversations.erase(id);
    }
    m_asking.insert(id);
    QPointer<WidgetRuntime> self(this);

    auto finish = [self, id] {
        if (!self)
            return;
        self->m_asking.erase(id);
        if (self->m_closeAfterAnswer.erase(id))
            self->endConversation(id);
    };
    auto stillOurs = [self, id, connection] {
        if (!self || !self->isAlive(id))
            return false;
        const auto found = self->m_conversations.find(id);
        return found != self->m_conversations.end() && found->second == connection;
    };

    if (!connection) {
        deliver(id, {{action.streamTo, exchange(question, "failed", nullptr, std::nullopt, std::nullopt, std::string(noAgent))}},
                action.otherwise);
        finish();
        co_return false;
    }
    deliver(id, {{action.streamTo, exchange(question, "working", connection.get(), std::string())}, {"panel", JSONValue()}},
            action.whileRunning);

    const auto started = std::chrono::steady_clock::now();
    const bool fresh = connection->isFresh();
    const ScreenContext screen = co_await m_host->describeScreen(fresh);
    if (!self) {
        co_return false;
    }

    std::string text;
    if (fresh) {
        std::vector<spec::WidgetSpec> specs;
        for (const auto& [widgetID, widget] : m_widgets)
            if (isEnabled(widgetID))
                specs.push_back(widget.spec);
        text += "Tessellon's widgets (as list_widgets would say):\n" + spec::describeWidgets(specs) + "\n\n";
    }
    if (screen.note)
        text += *screen.note + "\n\n";
    text += question;
    std::vector<QByteArray> images;
    if (screen.image)
        images.push_back(*screen.image);

    const std::string key = action.streamTo;
    auto onUpdate = [self, id, key, question, connection](const agents::AgentTurn& turn) {
        if (!self)
            return;
        const auto found = self->m_conversations.find(id);
        if (found == self->m_conversations.end() || found->second != connection)
            return;
        const auto current = self->field(id, key);
        const auto* status = current && current->object() ? (*current)["status"] : nullptr;
        if (!status || !status->string() || *status->string() != "working")
            return;
        self->deliver(id, {{key, exchange(question, "working", connection.get(), turn.reply(), turn.tool())}}, std::nullopt);
    };

    std::optional<agents::AgentTurn> answer;
    std::string failure;
    try {
        answer = co_await connection->prompt(text, images, this, onUpdate);
    } catch (const agents::AgentConnection::Failure& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!stillOurs()) {
        finish();
        co_return false;
    }
    if (answer) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (!m_previewing)
            m_host->logWidgetUsage(id, "asked", {{"agent", connection->agent().id}, {"ms", std::to_string(elapsed.count())}});
        deliver(id, {{key, exchange(question, "done", connection.get(), answer->reply())}}, action.then);
        finish();
        co_return true;
    }
    failure = core::redactSecrets(failure);
    qCCritical(runtimeLog, "ask failed: %s", failure.c_str());
    deliver(id, {{key, exchange(question, "failed", connection.get(), std::nullopt, std::nullopt, failure)}}, action.otherwise);
    finish();
    co_return false;
}

} // namespace tessellon::widgets

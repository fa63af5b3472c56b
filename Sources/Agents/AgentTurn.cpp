// SPDX-License-Identifier: MIT
#include "Agents/AgentTurn.h"

#include <algorithm>
#include <array>

namespace tessellon::agents {

using core::JSONValue;

namespace {

const std::string* stringMember(const JSONValue* value, std::string_view key)
{
    if (!value)
        return nullptr;
    const JSONValue* member = (*value)[key];
    return member ? member->string() : nullptr;
}

} // namespace

std::optional<std::string> AgentTurn::tool() const
{
    if (m_running.empty())
        return std::nullopt;
    const auto title = m_titles.find(m_running.back());
    if (title == m_titles.end())
        return std::nullopt;
    return title->second;
}

std::optional<JSONValue> AgentTurn::receive(const JSONValue& message)
{
    const std::string* method = stringMember(&message, "method");
    const JSONValue* id = message["id"];
    if (method && *method == "session/request_permission" && id) {
        const JSONValue* params = message["params"];
        return JSONValue::object({
            {"jsonrpc", "2.0"},
            {"id", *id},
            {"result", JSONValue::object({{"outcome", answerPermission(params ? (*params)["options"] : nullptr)}})},
        });
    }
    if (!method)
        return std::nullopt;
    if (*method == "session/update") {
        const JSONValue* params = message["params"];
        if (const JSONValue* update = params ? (*params)["update"] : nullptr; update && fold(*update))
            ++m_changes;
        return std::nullopt;
    }
    if (id) {
        return JSONValue::object({
            {"jsonrpc", "2.0"},
            {"id", *id},
            {"error", JSONValue::object({{"code", -32601}, {"message", "Method not found: " + *method}})},
        });
    }
    return std::nullopt;
}

bool AgentTurn::fold(const JSONValue& update)
{
    const std::string* kind = stringMember(&update, "sessionUpdate");
    if (!kind)
        return false;
    if (*kind == "agent_message_chunk") {
        const std::string* text = stringMember(update["content"], "text");
        if (!text || text->empty())
            return false;
        m_reply += *text;
        return true;
    }
    if (*kind != "tool_call" && *kind != "tool_call_update")
        return false;
    const std::string* callID = stringMember(&update, "toolCallId");
    if (!callID)
        return false;
    bool changed = false;
    if (const std::string* title = stringMember(&update, "title")) {
        auto [at, inserted] = m_titles.try_emplace(*callID, *title);
        if (!inserted && at->second != *title) {
            at->second = *title;
            changed = true;
        }
        changed = changed || inserted;
    }
    const std::string* status = stringMember(&update, "status");
    const auto running = std::find(m_running.begin(), m_running.end(), *callID);
    if (status && (*status == "completed" || *status == "failed")) {
        if (running != m_running.end()) {
            m_running.erase(running);
            changed = true;
        }
    } else if (running == m_running.end()) {
        m_running.push_back(*callID);
        changed = true;
    }
    return changed;
}

JSONValue AgentTurn::answerPermission(const JSONValue* options) const
{
    const JSONValue cancelled = JSONValue::object({{"outcome", "cancelled"}});
    if (!options || !options->array())
        return cancelled;
    const std::array<std::string_view, 2> preferred = m_allowsTools
        ? std::array<std::string_view, 2>{"allow_once", "allow_always"}
        : std::array<std::string_view, 2>{"reject_once", "reject_always"};
    for (const auto kind : preferred) {
        for (const auto& option : *options->array()) {
            const std::string* optionKind = stringMember(&option, "kind");
            if (!optionKind || *optionKind != kind)
                continue;
            // The first option of the best kind decides, even without an id to select.
            if (const JSONValue* optionID = option["optionId"])
                return JSONValue::object({{"outcome", "selected"}, {"optionId", *optionID}});
            return cancelled;
        }
    }
    return cancelled;
}

} // namespace tessellon::agents

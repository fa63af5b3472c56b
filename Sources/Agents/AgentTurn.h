// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {

// What the agent has said and is doing while it answers one prompt. A plain value.
class AgentTurn {
public:
    explicit AgentTurn(bool allowsTools = false) : m_allowsTools(allowsTools) {}

    // The texts of all message chunks so far, in arrival order.
    const std::string& reply() const { return m_reply; }
    // The title of the most recently started call that still runs; absent until that call has one.
    std::optional<std::string> tool() const;

    // Folds one message from the agent (anything but a response to our own requests) into the
    // turn. Gives the complete JSON-RPC response to write back, or nothing when none is due.
    std::optional<core::JSONValue> receive(const core::JSONValue& message);

    // Counts the messages that changed the turn, so a change shows without keeping a copy.
    std::uint64_t changes() const { return m_changes; }

    friend bool operator==(const AgentTurn& a, const AgentTurn& b)
    {
        return a.m_reply == b.m_reply && a.m_running == b.m_running && a.m_titles == b.m_titles
            && a.m_allowsTools == b.m_allowsTools;
    }

private:
    bool fold(const core::JSONValue& update);
    core::JSONValue answerPermission(const core::JSONValue* options) const;

    std::string m_reply;
    std::vector<std::string> m_running; // tool-call ids in the order each was first seen running
    std::map<std::string, std::string> m_titles;
    bool m_allowsTools = false;
    std::uint64_t m_changes = 0;
};

} // namespace tessellon::agents

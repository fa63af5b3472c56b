// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentTurn.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {

// A chat transcript: the user's questions and the agent's replies, filled from agent turns.
// A plain value kept by main-thread models.
struct Conversation {
    struct Message {
        enum class Role { User, Agent };
        enum class Status { Working, Done, Failed };

        Role role = Role::User;
        std::string text;
        std::optional<std::string> tool; // while an agent reply is working
        Status status = Status::Done;
        std::optional<std::string> error; // only when failed

        friend bool operator==(const Message&, const Message&) = default;
    };

    std::vector<Message> messages;

    bool isWorking() const;

    // Appends the question and an empty working reply; callers check isWorking() first.
    void ask(const std::string& text);
    // These three touch only a working last reply.
    void update(const AgentTurn& turn);
    void finish(const AgentTurn& turn);
    void fail(const std::string& error);

    friend bool operator==(const Conversation&, const Conversation&) = default;

private:
    Message* workingReply();
};

} // namespace tessellon::agents

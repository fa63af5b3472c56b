// SPDX-License-Identifier: MIT
#include "Agents/Conversation.h"

namespace tessellon::agents {

using Role = Conversation::Message::Role;
using Status = Conversation::Message::Status;

bool Conversation::isWorking() const
{
    return !messages.empty() && messages.back().status == Status::Working;
}

Conversation::Message* Conversation::workingReply()
{
    return isWorking() ? &messages.back() : nullptr;
}

void Conversation::ask(const std::string& text)
{
    messages.push_back({Role::User, text, std::nullopt, Status::Done, std::nullopt});
    messages.push_back({Role::Agent, std::string(), std::nullopt, Status::Working, std::nullopt});
}

void Conversation::update(const AgentTurn& turn)
{
    if (Message* reply = workingReply())
        *reply = {Role::Agent, turn.reply(), turn.tool(), Status::Working, std::nullopt};
}

void Conversation::finish(const AgentTurn& turn)
{
    if (Message* reply = workingReply())
        *reply = {Role::Agent, turn.reply(), std::nullopt, Status::Done, std::nullopt};
}

void Conversation::fail(const std::string& error)
{
    if (Message* reply = workingReply()) {
        reply->status = Status::Failed;
        reply->tool.reset();
        reply->error = error;
    }
}

} // namespace tessellon::agents

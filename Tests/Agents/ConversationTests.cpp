// SPDX-License-Identifier: MIT
#include "Agents/Conversation.h"

#include <gtest/gtest.h>

using tessellon::agents::AgentTurn;
using tessellon::agents::Conversation;
using tessellon::core::JSONValue;
using Message = Conversation::Message;
using Role = Message::Role;
using Status = Message::Status;

namespace {

AgentTurn turnWith(const std::string& text, const std::optional<std::string>& tool)
{
    AgentTurn turn(true);
    turn.receive(*JSONValue::parse(R"({"method":"session/update","params":{"update":{"sessionUpdate":"agent_message_chunk","content":{"text":")" + text + R"("}}}})"));
    if (tool)
        turn.receive(*JSONValue::parse(R"({"method":"session/update","params":{"update":{"sessionUpdate":"tool_call","toolCallId":"t","title":")" + *tool + R"("}}})"));
    return turn;
}

TEST(Conversation, FollowsOneQuestionToItsReply)
{
    Conversation chat;
    EXPECT_FALSE(chat.isWorking());
    chat.ask("What now?");
    EXPECT_TRUE(chat.isWorking());
    chat.update(turnWith("Look", "Reading"));
    EXPECT_EQ(chat.messages.back(), (Message{Role::Agent, "Look", "Reading", Status::Working, std::nullopt}));
    chat.finish(turnWith("Looked", "Reading"));
    EXPECT_FALSE(chat.isWorking());
    EXPECT_EQ(chat.messages, (std::vector<Message>{
        {Role::User, "What now?", std::nullopt, Status::Done, std::nullopt},
        {Role::Agent, "Looked", std::nullopt, Status::Done, std::nullopt},
    }));
}

TEST(Conversation, FailureKeepsPartialReplyAndDropsTool)
{
    Conversation chat;
    chat.ask("Go");
    chat.update(turnWith("Half", "Writing"));
    chat.fail("Agent stopped (1)");
    EXPECT_EQ(chat.messages.back(), (Message{Role::Agent, "Half", std::nullopt, Status::Failed, "Agent stopped (1)"}));
}

TEST(Conversation, EndedOrEmptyTranscriptIgnoresLateTurns)
{
    Conversation empty;
    empty.update(turnWith("x", std::nullopt));
    empty.finish(turnWith("x", std::nullopt));
    empty.fail("x");
    EXPECT_TRUE(empty.messages.empty());

    Conversation chat;
    chat.ask("Go");
    chat.finish(turnWith("Done", std::nullopt));
    const Conversation ended = chat;
    chat.update(turnWith("Late", "Tool"));
    chat.fail("late failure");
    chat.finish(turnWith("Later", std::nullopt));
    EXPECT_EQ(chat, ended);
}

TEST(Conversation, AskingTwiceLeavesEarlierReplyWorking)
{
    Conversation chat;
    chat.ask("One");
    chat.ask("Two");
    ASSERT_EQ(chat.messages.size(), 4u);
    EXPECT_EQ(chat.messages[1].status, Status::Working);
    chat.finish(turnWith("Answer", std::nullopt));
    EXPECT_EQ(chat.messages[1].status, Status::Working);
    EXPECT_EQ(chat.messages[3].text, "Answer");
}

} // namespace

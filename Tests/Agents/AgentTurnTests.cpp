// SPDX-License-Identifier: MIT
#include "Agents/AgentTurn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessellon::agents::AgentTurn;
using tessellon::core::JSONValue;

namespace {

JSONValue turnJSON(const std::string& text)
{
    auto value = JSONValue::parse(text);
    if (!value)
        ADD_FAILURE() << "not JSON: " << text;
    return value.value_or(JSONValue());
}

std::string update(const std::string& body)
{
    return R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s","update":)" + body + "}}";
}

struct FoldCase {
    const char* name;
    std::vector<std::string> messages;
    std::string reply;
    std::optional<std::string> tool;
};

void PrintTo(const FoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FoldTable : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTable, FoldsUpdatesIntoReplyAndRunningTool)
{
    AgentTurn turn(true);
    for (const auto& message : GetParam().messages)
        EXPECT_FALSE(turn.receive(turnJSON(message))) << message;
    EXPECT_EQ(turn.reply(), GetParam().reply);
    EXPECT_EQ(turn.tool(), GetParam().tool);
}

const std::string chunkA = update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"A"}})");
const std::string chunkB = update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"B"}})");
const std::string chunkC = update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"C"}})");
const std::string imageChunk = update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"image","data":"x"}})");
const std::string startA = update(R"({"sessionUpdate":"tool_call","toolCallId":"a","title":"Reading","status":"pending"})");
const std::string startB = update(R"({"sessionUpdate":"tool_call","toolCallId":"b"})");
const std::string titleB = update(R"({"sessionUpdate":"tool_call_update","toolCallId":"b","title":"Writing"})");
const std::string doneA = update(R"({"sessionUpdate":"tool_call_update","toolCallId":"a","status":"completed"})");
const std::string doneB = update(R"({"sessionUpdate":"tool_call_update","toolCallId":"b","status":"failed","title":"Wrote"})");
const std::string progressA = update(R"({"sessionUpdate":"tool_call_update","toolCallId":"a","status":"in_progress"})");

INSTANTIATE_TEST_SUITE_P(AgentTurn, FoldTable,
    ::testing::Values(
        FoldCase{"ChunksJoinInOrder", {chunkA, chunkB, chunkC}, "ABC", std::nullopt},
        FoldCase{"ChunkWithoutTextChangesNothing", {chunkA, imageChunk}, "A", std::nullopt},
        FoldCase{"CallStartsWithPendingStatus", {startA}, "", "Reading"},
        FoldCase{"UpdateOfUnannouncedCallStartsIt", {progressA}, "", std::nullopt},
        FoldCase{"UntitledLastCallHidesEarlierTitle", {startA, startB}, "", std::nullopt},
        FoldCase{"TitleOfLastCallArrives", {startA, startB, titleB}, "", "Writing"},
        FoldCase{"EndOfLastCallShowsEarlierOne", {startA, startB, titleB, doneB}, "", "Reading"},
        FoldCase{"CompletedTwiceRemovesOnce", {startA, doneA, doneA}, "", std::nullopt},
        FoldCase{"ProgressAfterCompletionRunsAgainAtTheEnd", {startA, startB, titleB, doneA, progressA}, "", "Reading"},
        FoldCase{"TitleFromEndingUpdateIsKept", {startB, doneB, update(R"({"sessionUpdate":"tool_call","toolCallId":"b"})")}, "", "Wrote"},
        FoldCase{"UnknownUpdateKindIgnored", {update(R"({"sessionUpdate":"plan","entries":[]})")}, "", std::nullopt},
        FoldCase{"UpdateWithoutKindIgnored", {update(R"({"content":{"text":"x"}})")}, "", std::nullopt},
        FoldCase{"NonStringCallIdIgnored", {update(R"({"sessionUpdate":"tool_call","toolCallId":7,"title":"T"})")}, "", std::nullopt},
        FoldCase{"UpdateWithIdIsFoldedWithoutAnswer",
            {R"({"jsonrpc":"2.0","id":9,"method":"session/update","params":{"update":{"sessionUpdate":"agent_message_chunk","content":{"text":"Z"}}}})"},
            "Z", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct AnswerCase {
    const char* name;
    bool allowsTools;
    std::string message;
    std::optional<std::string> answer; // the whole response, or none
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTable, AnswersRequestsAndChangesNothing)
{
    const auto& c = GetParam();
    AgentTurn turn(c.allowsTools);
    const AgentTurn before = turn;
    const auto answer = turn.receive(turnJSON(c.message));
    ASSERT_EQ(answer.has_value(), c.answer.has_value());
    if (answer) {
        EXPECT_EQ(*answer, turnJSON(*c.answer)) << answer->write().value_or("?");
    }
    EXPECT_EQ(turn, before);
}

std::string permission(const std::string& id, const std::string& options)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"session/request_permission","params":{"sessionId":"s","toolCall":{"toolCallId":"t"},"options":)" + options + "}}";
}

std::string selected(const std::string& id, const std::string& optionID)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"outcome":{"outcome":"selected","optionId":)" + optionID + "}}}";
}

std::string cancelled(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"outcome":{"outcome":"cancelled"}}})";
}

const std::string allOptions =
    R"([{"optionId":"X","kind":"allow_always"},{"optionId":"Y","kind":"allow_once"},{"optionId":"R","kind":"reject_always"},{"optionId":"Q","kind":"reject_once"}])";

INSTANTIATE_TEST_SUITE_P(AgentTurn, AnswerTable,
    ::testing::Values(
        AnswerCase{"AllowOnceWinsWhereverItStands", true, permission("4", allOptions), selected("4", "\"Y\"")},
        AnswerCase{"RejectOnceWhenToolsAreNotAllowed", false, permission("4", allOptions), selected("4", "\"Q\"")},
        AnswerCase{"AllowAlwaysWhenNoAllowOnce", true, permission("\"p\"", R"([{"optionId":1,"kind":"allow_always"}])"), selected("\"p\"", "1")},
        AnswerCase{"NeverAllowsWithoutTools", false,
            permission("5", R"([{"optionId":"a","kind":"allow_once"},{"optionId":"b","kind":"allow_always"}])"), cancelled("5")},
        AnswerCase{"ChosenOptionWithoutIdCancels", true,
            permission("5", R"([{"kind":"allow_once"},{"optionId":"b","kind":"allow_always"}])"), cancelled("5")},
        AnswerCase{"OptionsNotAnArrayCancel", true, permission("6", R"({"kind":"allow_once"})"), cancelled("6")},
        AnswerCase{"EmptyOptionsCancel", true, permission("6", "[]"), cancelled("6")},
        AnswerCase{"PermissionWithoutIdGetsNoAnswer", true,
            R"({"jsonrpc":"2.0","method":"session/request_permission","params":{"options":[]}})", std::nullopt},
        AnswerCase{"UnservedRequestRefusedWithSameId", true,
            R"({"jsonrpc":"2.0","id":"r-1","method":"fs/read_text_file","params":{}})",
            R"({"jsonrpc":"2.0","id":"r-1","error":{"code":-32601,"message":"Method not found: fs/read_text_file"}})"},
        AnswerCase{"UnservedNotificationIgnored", true, R"({"jsonrpc":"2.0","method":"other/thing"})", std::nullopt},
        AnswerCase{"MessageWithoutMethodIgnored", true, R"({"jsonrpc":"2.0","id":3,"result":{}})", std::nullopt},
        AnswerCase{"NonStringMethodIgnored", true, R"({"jsonrpc":"2.0","id":3,"method":5})", std::nullopt},
        AnswerCase{"NonObjectIgnored", true, R"([1,2])", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentTurn, EqualityCoversAllowsTools)
{
    EXPECT_NE(AgentTurn(true), AgentTurn(false));
    EXPECT_EQ(AgentTurn(true), AgentTurn(true));
}

} // namespace

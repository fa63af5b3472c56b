// SPDX-License-Identifier: MIT
#include "Agents/AgentConnection.h"
#include "Agents/Conversation.h"
#include "TessellonCore/Secrets.h"

#include "PeerSupport.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace tessellon::agents;
using tessellon::core::JSONValue;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::eventually;
using tessellon::testing::settle;

namespace {

template <typename T>
T resultOf(const QFuture<T>& future)
{
    if (!settle(future))
        throw std::runtime_error("no answer in time");
    return future.result();
}

template <typename T>
std::string failureOf(const QFuture<T>& future)
{
    try {
        resultOf(future);
    } catch (const AgentConnection::Failure& failure) {
        return failure.description();
    }
    return "(no failure)";
}

JSONValue json(const std::string& text)
{
    auto value = JSONValue::parse(text);
    if (!value)
        ADD_FAILURE() << "not JSON: " << text;
    return value.value_or(JSONValue());
}

const std::string* text(const JSONValue& value, std::initializer_list<std::string_view> path)
{
    const JSONValue* at = &value;
    for (const auto key : path) {
        at = (*at)[key];
        if (!at)
            return nullptr;
    }
    return at->string();
}

// The text block of a "session/prompt" request.
std::string promptText(const JSONValue& request)
{
    const JSONValue* params = request["params"];
    const JSONValue* prompt = params ? (*params)["prompt"] : nullptr;
    if (!prompt || !prompt->array() || prompt->array()->empty())
        return "(no prompt)";
    const std::string* block = text(prompt->array()->front(), {"text"});
    return block ? *block : "(no text)";
}

// Drives the connection against the scripted agent of Tests/Peers.
class ScriptedAgent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            s_peers = tessellon::testing::installedPeers();
        } catch (const std::exception& error) {
            s_problem = error.what();
        }
    }

    void SetUp() override
    {
        if (!s_problem.empty())
            GTEST_SKIP() << "the protocol peers are not installed: " << s_problem;
    }

    AgentConnection::Configuration configuration(std::vector<std::string> flags = {})
    {
        std::vector<std::string> command{"node", (s_peers / "scripted-agent.mjs").string()};
        command.insert(command.end(), flags.begin(), flags.end());
        AgentConnection::Configuration c;
        c.agent = {"scripted", "Scripted", command, std::nullopt};
        c.directory = m_folder.path().string();
        c.environment = {
            {"PATH", tessellon::testing::nodeFolder() + ":/usr/bin:/bin"},
            {"SCRIPTED_AGENT_LOG", log().string()},
        };
        c.context = "CONTEXT";
        c.allowsTools = true;
        return c;
    }

    std::filesystem::path log() const { return m_folder / "wire.log"; }

    // Every message the agents of this test received, in order.
    std::vector<JSONValue> wire() const
    {
        std::vector<JSONValue> messages;
        std::istringstream lines(tessellon::testing::readFile(log()));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                messages.push_back(json(line));
        }
        return messages;
    }

    // "method id" of each request the agents received, or "answer id" for our answers.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> summary;
        for (const auto& message : wire()) {
            const JSONValue* id = message["id"];
            const std::string idText = id ? id->write().value_or("?") : "-";
            const std::string* method = text(message, {"method"});
            summary.push_back((method ? *method : std::string("answer")) + " " + idText);
        }
        return summary;
    }

    static inline std::filesystem::path s_peers;
    static inline std::string s_problem;
    TemporaryFolder m_folder;
};

TEST_F(ScriptedAgent, HandshakeSendsTheExactFieldsAndCountsIdentifiersUp)
{
    auto c = configuration({"--models"});
    c.mcpServers = {json(R"({"name":"tessellon","command":"/opt/t/tessellon","args":["mcp"],"env":[{"name":"TESSELLON_CONVERSATION","value":"c1"}]})")};
    c.sessionMeta = json(R"({"claudeCode":{"options":{"tools":[]}}})");
    c.model = "deep";
    AgentConnection connection(c);
    EXPECT_TRUE(connection.isFresh());

    const std::vector<QByteArray> images{QByteArray("\x89PNG one", 8), QByteArray("two")};
    EXPECT_EQ(resultOf(connection.prompt("model", images, nullptr, {})).reply(), "model deep");
    EXPECT_FALSE(connection.isFresh());
    EXPECT_EQ(resultOf(connection.prompt("again", {}, nullptr, {})).reply(), "echo again");

    const auto messages = wire();
    ASSERT_EQ(requests(), (std::vector<std::string>{"initialize 1", "session/new 2", "session/set_config_option 3",
                              "session/prompt 4", "session/prompt 5"}));
    EXPECT_EQ(messages[0], json(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,
        "clientCapabilities":{"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false},
        "clientInfo":{"name":"tessellon","version":"0.1"}}})"));
    JSONValue::Object session{{"cwd", m_folder.path().string()}, {"mcpServers", JSONValue::Array(c.mcpServers)},
        {"_meta", *c.sessionMeta}};
    EXPECT_EQ(*messages[1]["params"], JSONValue(session));

    const std::string* sessionID = text(messages[2], {"params", "sessionId"});
    ASSERT_TRUE(sessionID);
    EXPECT_EQ(*messages[2]["params"], JSONValue::object({{"sessionId", *sessionID}, {"configId", "model"}, {"value", "deep"}}));
    EXPECT_EQ(*messages[3]["params"], JSONValue::object({
        {"sessionId", *sessionID},
        {"prompt", JSONValue::array({
            JSONValue::object({{"type", "text"}, {"text", "CONTEXT\n\nmodel"}}),
            JSONValue::object({{"type", "image"}, {"mimeType", "image/png"}, {"data", "iVBORyBvbmU="}}),
            JSONValue::object({{"type", "image"}, {"mimeType", "image/png"}, {"data", "dHdv"}}),
        })},
    }));
    EXPECT_EQ(*messages[4]["params"], JSONValue::object({
        {"sessionId", *sessionID},
        {"prompt", JSONValue::array({JSONValue::object({{"type", "text"}, {"text", "again"}})})},
    }));
}

struct ModelCase {
    const char* name;
    std::vector<std::string> flags;
    std::optional<std::string> model;
    bool selects;
    std::vector<AgentModel> offered;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModelSelection : public ScriptedAgent, public ::testing::WithParamInterface<ModelCase> {};

const std::vector<AgentModel> scriptedModels{{"fast", "Fast", "Quick answers"}, {"deep", "Deep", std::nullopt}};

TEST_P(ModelSelection, SelectsOnlyAnOfferedModelThatIsNotInUse)
{
    const auto& p = GetParam();
    auto c = configuration(p.flags);
    c.model = p.model;
    AgentConnection connection(c);
    EXPECT_EQ(resultOf(connection.availableModels()), p.offered);
    std::vector<std::string> expected{"initialize 1", "session/new 2"};
    if (p.selects)
        expected.push_back("session/set_config_option 3");
    EXPECT_EQ(requests(), expected);
}

INSTANTIATE_TEST_SUITE_P(AgentConnection, ModelSelection,
    ::testing::Values(
        ModelCase{"Offered", {"--models"}, "deep", true, scriptedModels},
        ModelCase{"NoModelWanted", {"--models"}, std::nullopt, false, scriptedModels},
        ModelCase{"AlreadyInUse", {"--models", "--current=deep"}, "deep", false, scriptedModels},
        ModelCase{"NotOffered", {"--models"}, "huge", false, scriptedModels},
        ModelCase{"NoModelOption", {}, "deep", false, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScriptedAgent, StreamsChunksAndToolCallsIntoTheTurn)
{
    AgentConnection connection(configuration());
    QObject context;
    std::vector<AgentTurn> seen;
    Conversation chat;
    chat.ask("stream");
    const AgentTurn turn = resultOf(connection.prompt("stream", {}, &context, [&](const AgentTurn& t) {
        seen.push_back(t);
        chat.update(t);
    }));
    chat.finish(turn);

    EXPECT_EQ(turn.reply(), "ABC");
    EXPECT_EQ(turn.tool(), std::nullopt);
    std::vector<std::string> replies;
    std::vector<std::optional<std::string>> tools;
    for (const auto& t : seen) {
        replies.emplace_back(t.reply());
        tools.push_back(t.tool());
    }
    EXPECT_EQ(replies, (std::vector<std::string>{"A", "AB", "ABC", "ABC", "ABC"}));
    EXPECT_EQ(tools, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt, "Reading notes", std::nullopt}));
    EXPECT_EQ(chat.messages.back(), (Conversation::Message{Conversation::Message::Role::Agent, "ABC", std::nullopt,
                                        Conversation::Message::Status::Done, std::nullopt}));

    EXPECT_EQ(resultOf(connection.prompt("tool", {}, nullptr, {})).tool(), "Searching");
}

struct PermissionCase {
    const char* name;
    bool allowsTools;
    std::string reply;
    std::string optionID;
};

void PrintTo(const PermissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Permission : public ScriptedAgent, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(Permission, AnswersByPreferredKindWithoutTellingTheListener)
{
    auto c = configuration();
    c.allowsTools = GetParam().allowsTools;
    AgentConnection connection(c);
    int updates = 0;
    EXPECT_EQ(resultOf(connection.prompt("permission", {}, nullptr, [&](const AgentTurn&) { ++updates; })).reply(),
        GetParam().reply);
    EXPECT_EQ(updates, 1); // the chunk that reports the outcome, not the request
    EXPECT_EQ(wire().at(3), JSONValue::object({
        {"jsonrpc", "2.0"},
        {"id", 0},
        {"result", JSONValue::object({{"outcome", JSONValue::object({{"outcome", "selected"}, {"optionId", GetParam().optionID}})}})},
    }));
}

INSTANTIATE_TEST_SUITE_P(AgentConnection, Permission,
    ::testing::Values(PermissionCase{"ToolsAllowed", true, "selected once", "once"},
        PermissionCase{"ToolsNotAllowed", false, "selected no", "no"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScriptedAgent, RefusesRequestsItDoesNotServe)
{
    AgentConnection connection(configuration());
    EXPECT_EQ(resultOf(connection.prompt("read", {}, nullptr, {})).reply(),
        "refused -32601 Method not found: fs/read_text_file");
}

TEST_F(ScriptedAgent, RestartsAfterTheAgentDiedWithIdentifiersContinuing)
{
    AgentConnection connection(configuration());
    QObject context;
    std::string partial;
    const std::string failure = failureOf(connection.prompt("die", {}, &context, [&](const AgentTurn& t) { partial = t.reply(); }));
    EXPECT_EQ(failure, "Scripted stopped (3): "
            + tessellon::core::redactSecrets("loading config\nworking\nfatal: token=sk-live-0123456789abcdefABCDEF0123"));
    EXPECT_EQ(failure.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(partial, "partial");
    EXPECT_TRUE(connection.isFresh());

    EXPECT_EQ(resultOf(connection.prompt("after", {}, nullptr, {})).reply(), "echo after");
    EXPECT_EQ(requests(), (std::vector<std::string>{"initialize 1", "session/new 2", "session/prompt 3", "initialize 4",
                              "session/new 5", "session/prompt 6"}));
    EXPECT_EQ(promptText(wire().at(5)), "CONTEXT\n\nafter");
}

TEST_F(ScriptedAgent, CloseFailsThePendingPromptAndAllowsANewSession)
{
    AgentConnection connection(configuration());
    const auto pending = connection.prompt("wait", {}, nullptr, {});
    ASSERT_TRUE(eventually([&] { return requests().size() == 3; }));
    connection.close();
    EXPECT_EQ(failureOf(pending), "closed");
    EXPECT_TRUE(connection.isFresh());

    EXPECT_EQ(resultOf(connection.prompt("next", {}, nullptr, {})).reply(), "echo next");
    EXPECT_EQ(requests(), (std::vector<std::string>{"initialize 1", "session/new 2", "session/prompt 3", "initialize 4",
                              "session/new 5", "session/prompt 6"}));
}

TEST_F(ScriptedAgent, CallersNeedingTheSessionTogetherShareOneOpening)
{
    AgentConnection connection(configuration({"--models"}));
    connection.warmUp();
    const auto models = connection.availableModels();
    const auto answer = connection.prompt("hi", {}, nullptr, {});
    EXPECT_EQ(resultOf(answer).reply(), "echo hi");
    EXPECT_EQ(resultOf(models), scriptedModels);
    EXPECT_EQ(requests(), (std::vector<std::string>{"initialize 1", "session/new 2", "session/prompt 3"}));
    EXPECT_EQ(promptText(wire().at(2)), "CONTEXT\n\nhi");
}

TEST_F(ScriptedAgent, ListenerOfAGoneContextIsNotCalled)
{
    AgentConnection connection(configuration());
    int updates = 0;
    auto context = std::make_unique<QObject>();
    const auto answer = connection.prompt("stream", {}, context.get(), [&](const AgentTurn&) { ++updates; });
    while (!answer.isFinished())
        QThread::msleep(5);
    context.reset();
    EXPECT_EQ(resultOf(answer).reply(), "ABC");
    EXPECT_EQ(updates, 0);
}

TEST_F(ScriptedAgent, DestroyingTheConnectionFailsWhatWaits)
{
    auto connection = std::make_unique<AgentConnection>(configuration());
    const auto pending = connection->prompt("wait", {}, nullptr, {});
    ASSERT_TRUE(eventually([&] { return requests().size() == 3; }));
    connection.reset();
    EXPECT_EQ(failureOf(pending), "closed");
}

// Agents written as small shell scripts: real children that say what the scripted agent cannot.
struct RawCase {
    const char* name;
    std::string script;
    std::string failure; // empty when the session opens
    std::vector<AgentModel> models;
};

void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawAgent : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawAgent, ReadsFramesAndResponses)
{
    TemporaryFolder folder;
    AgentConnection::Configuration c;
    c.agent = {"raw", "Raw", {"sh", "-c", GetParam().script}, std::nullopt};
    c.directory = folder.path().string();
    c.environment = {{"PATH", "/usr/bin:/bin"}};
    AgentConnection connection(c);
    const auto models = connection.availableModels();
    if (GetParam().failure.empty()) {
        EXPECT_EQ(resultOf(models), GetParam().models);
    } else {
        EXPECT_EQ(failureOf(models), GetParam().failure);
    }
}

const std::string sessionAnswer = R"(read l; printf '%s\n' '{"jsonrpc":"2.0","id":2,"result":{"sessionId":"s","configOptions":[{"id":"m","category":"model","options":[{"value":"v"}]}]}}'; cat >/dev/null)";

INSTANTIATE_TEST_SUITE_P(AgentConnection, RawAgent,
    ::testing::Values(
        RawCase{"ErrorNullFailsWithAgentName", R"(read l; echo '{"jsonrpc":"2.0","id":1,"error":null}'; cat >/dev/null)", "Raw error", {}},
        RawCase{"ErrorMessagePassesUnchanged",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Authentication required"}}'; cat >/dev/null)",
            "Authentication required", {}},
        RawCase{"SessionIdMustBeAString",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; read l; echo '{"jsonrpc":"2.0","id":2,"result":{"sessionId":5}}'; cat >/dev/null)",
            "no session id from Raw", {}},
        RawCase{"JunkSplitLinesAndFractionalIds",
            R"(read l; printf 'junk\n\n{"jsonrpc":"2.0","id":"1","result":{}}\n{"jsonrpc":"2.0","id":1.0,"res'; sleep 0.2; printf 'ult":{}}\n'; )"
                + sessionAnswer,
            "", {{"v", "v", std::nullopt}}},
        RawCase{"ResponseWithoutResultCompletes", R"(read l; echo '{"jsonrpc":"2.0","id":1}'; )" + sessionAnswer, "", {{"v", "v", std::nullopt}}},
        RawCase{"OverlongLineIsDropped",
            R"(read l; head -c 70000000 /dev/zero | tr '\0' x; printf '\n{"jsonrpc":"2.0","id":1,"result":{}}\n'; )" + sessionAnswer,
            "", {{"v", "v", std::nullopt}}},
        RawCase{"ExitWithoutWordsHasNoColon", "exit 1", "Raw stopped (1)", {}},
        RawCase{"LastThreeErrorLines", R"(printf 'one\ntwo\n\nthree\nfour\n' >&2; exit 2)", "Raw stopped (2): two\nthree\nfour", {}},
        RawCase{"HalfIdentifierMatchesNoRequest",
            R"(read l; echo '{"jsonrpc":"2.0","id":1.5,"error":{"message":"not for you"}}'; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; )"
                + sessionAnswer,
            "", {{"v", "v", std::nullopt}}},
        RawCase{"KilledBySignalSaysSignal", "kill -9 $$", "Raw stopped (signal 9)", {}},
        RawCase{"ExitStatusNineIsNoSignal", "exit 9", "Raw stopped (9)", {}},
        RawCase{"SignInMethodsOnAuthenticationRequired",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{"authMethods":[{"id":"chatgpt","name":"ChatGPT","description":"Run `codex login` in a terminal"},{"id":"key","name":"API key","type":"env_var","vars":[{"name":"OPENAI_API_KEY"},{"name":"OPENAI_BASE_URL"}]},{"id":"old","name":"Old key","description":"","varName":"CODEX_KEY"},{"description":"no name"}]}}'; read l; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"Authentication required"}}'; cat >/dev/null)",
            "Authentication required\nSign in to Raw, then try again:\n- ChatGPT: Run `codex login` in a terminal\n"
            "- API key (set OPENAI_API_KEY, OPENAI_BASE_URL)\n- Old key (set CODEX_KEY)", {}},
        RawCase{"SignInMethodsOnATextAboutLoggingIn",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{"authMethods":[{"id":"google","name":"Log in with Google"}]}}'; read l; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"Please set an Auth method first"}}'; cat >/dev/null)",
            "Please set an Auth method first\nSign in to Raw, then try again:\n- Log in with Google", {}},
        RawCase{"AuthorWordIsNoSignIn",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{"authMethods":[{"id":"google","name":"Google"}]}}'; read l; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"unknown author in config"}}'; cat >/dev/null)",
            "unknown author in config", {}},
        RawCase{"OtherSessionErrorsStayAsTheyAre",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{"authMethods":[{"id":"google","name":"Google"}]}}'; read l; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"cwd must exist"}}'; cat >/dev/null)",
            "cwd must exist", {}},
        RawCase{"AuthenticationWithoutMethodsAddsNothing",
            R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; read l; echo '{"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"Authentication required"}}'; cat >/dev/null)",
            "Authentication required", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentConnection, MissingProgramMeansItCouldNotStart)
{
    TemporaryFolder folder;
    AgentConnection connection({{"x", "Nope", {"tessellon-no-such-agent", "acp"}, std::nullopt}, folder.path().string(),
        {{"PATH", "/usr/bin:/bin"}}, "", {}, std::nullopt, true, std::nullopt, {}});
    EXPECT_EQ(failureOf(connection.prompt("hi", {}, nullptr, {})), "couldn't start Nope: tessellon-no-such-agent wasn't found");
}

TEST(AgentConnection, MissingFolderMeansItCouldNotStart)
{
    AgentConnection connection(
        {{"x", "Nope", {"true"}, std::nullopt}, "/nonexistent/folder", {}, "", {}, std::nullopt, true, std::nullopt, {}});
    EXPECT_EQ(failureOf(connection.availableModels()), "couldn't start Nope: No such file or directory");
    EXPECT_TRUE(connection.isFresh());
}

} // namespace

// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "../Agents/PeerSupport.h"
#include "Agents/AgentConnection.h"

#include <qcoro/qcorotask.h>

#include <sstream>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;

// Widget questions answered by the scripted agent of the protocol peers: the last line of the
// text it receives picks what it does.
class AskFixture : public RuntimeFixture {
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
        widget("chat", R"({"id": "chat", "initial": "main", "states": {
            "main": {"compact": {"leading": {"text": "{{ talk.status | idle }}"}}},
            "busy": {"compact": {"leading": {"text": "busy {{ talk.reply | }}"}}},
            "answered": {"compact": {"leading": {"text": "{{ talk.reply | }}"}}},
            "failed": {"compact": {"leading": {"text": "failed"}}}},
          "commands": {"ask": {"inputs": {"q": {"type": "string"}},
            "do": [{"ask": "{{ input.q }}", "stream_to": "talk", "while": "busy", "then": "answered", "else": "failed"}]}}})");
        widget("off", simpleWidget("off", R"("description": "Switched off")"));
        host.isEnabled = [](const std::string& id) { return id != "off"; };
        host.makeAgent = [this](const std::string&) -> std::shared_ptr<agents::AgentConnection> {
            if (!agentAvailable)
                return nullptr;
            agents::AgentConnection::Configuration c;
            c.agent = {"scripted", "Scripted", {"node", (s_peers / "scripted-agent.mjs").string()}, std::nullopt};
            c.directory = root.path().string();
            c.environment = {{"PATH", tessellon::testing::nodeFolder() + ":/usr/bin:/bin"},
                             {"SCRIPTED_AGENT_LOG", (root / "wire.log").string()}};
            ++agentsMade;
            return std::make_shared<agents::AgentConnection>(c);
        };
        host.screenContext = [this](bool) -> QCoro::Task<WidgetRuntime::ScreenContext> {
            co_return WidgetRuntime::ScreenContext{note, std::nullopt};
        };
        load();
        runtime->open("chat");
    }

    QCoro::Task<bool> question(const std::string& text)
    {
        const auto& action = std::get<spec::Action::Ask>(runtime->widgets().at("chat").spec.commands.at("ask").actions.front().payload);
        return runtime->ask(action, text);
    }

    std::string talk(const char* key)
    {
        const auto value = runtime->field("chat", "talk");
        const auto* member = value ? (*value)[key] : nullptr;
        if (!member)
            return "<none>";
        return member->string() ? *member->string() : member->write().value_or("?");
    }

    // The prompt texts the agent received, in order.
    std::vector<std::string> prompts()
    {
        std::vector<std::string> texts;
        std::istringstream lines(tessellon::testing::readFile(root / "wire.log"));
        for (std::string line; std::getline(lines, line);) {
            const auto message = JSONValue::parse(line);
            const auto* method = message ? (*message)["method"] : nullptr;
            if (!method || !method->string() || *method->string() != "session/prompt")
                continue;
            std::string text;
            for (const auto& block : *(*(*message)["params"])["prompt"]->array())
                if (const auto* t = block["text"]; t && t->string())
                    text += *t->string();
            texts.push_back(text);
        }
        return texts;
    }

    static inline std::filesystem::path s_peers;
    static inline std::string s_problem;
    bool agentAvailable = true;
    int agentsMade = 0;
    std::optional<std::string> note = std::string("The front window is an editor.");
};

TEST_F(AskFixture, WithoutAnAgentTheExchangeFailsAndTheWidgetIsFree)
{
    agentAvailable = false;
    runtime->dropWarmAgents(); // the one warmed when the widget opened
    EXPECT_TRUE(runtime->conversations().empty());
    auto task = question("hello");
    EXPECT_FALSE(QCoro::waitFor(task));
    EXPECT_EQ(talk("status"), "failed");
    EXPECT_EQ(talk("error"), "No coding agent found. Pick one in Tessellon Settings \xE2\x86\x92 Agent.");
    EXPECT_EQ(talk("agent"), "<none>");
    EXPECT_EQ(shown(), "chat.failed");
    EXPECT_TRUE(runtime->asking().empty());
    EXPECT_TRUE(runtime->conversations().empty()) << "no agent is not kept as the widget's connection";

    // The user picks an agent; the next question of the same showing finds it.
    agentAvailable = true;
    auto again = question("stream");
    EXPECT_TRUE(QCoro::waitFor(again));
    EXPECT_EQ(talk("status"), "done");
    EXPECT_EQ(talk("reply"), "ABC");
}

TEST_F(AskFixture, AnswersStreamInAndOnlyTheFirstQuestionCarriesTheWidgets)
{
    auto first = question("stream");
    EXPECT_TRUE(QCoro::waitFor(first));
    EXPECT_EQ(talk("status"), "done");
    EXPECT_EQ(talk("reply"), "ABC");
    EXPECT_EQ(talk("agent"), "Scripted");
    EXPECT_EQ(talk("tool"), "<none>") << "the final object names no tool";
    EXPECT_EQ(shown(), "chat.answered");
    EXPECT_EQ(events().back().rfind("asked:chat agent=scripted ms=", 0), 0u) << events().back();

    auto second = question("again");
    EXPECT_TRUE(QCoro::waitFor(second));
    EXPECT_EQ(talk("reply"), "echo again");

    const auto sent = prompts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("Tessellon's widgets (as list_widgets would say):\n"), std::string::npos);
    EXPECT_NE(sent[0].find("chat"), std::string::npos);
    EXPECT_EQ(sent[0].find("Switched off"), std::string::npos) << "switched-off widgets are left out";
    EXPECT_EQ(sent[1].find("Tessellon's widgets"), std::string::npos);
    for (const auto& text : sent)
        EXPECT_NE(text.find("The front window is an editor.\n\n"), std::string::npos);
    EXPECT_EQ(agentsMade, 1);
}

TEST_F(AskFixture, ASecondQuestionWhileOneRunsIsRefusedAndAnEndWaitsForTheAnswer)
{
    auto running = question("stream");
    auto overlapping = question("again");
    EXPECT_FALSE(QCoro::waitFor(overlapping));
    runtime->endConversation("chat");
    EXPECT_EQ(runtime->conversations().count("chat"), 1u) << "not closed under a running question";
    EXPECT_TRUE(QCoro::waitFor(running));
    EXPECT_EQ(talk("reply"), "ABC");
    EXPECT_EQ(runtime->conversations().count("chat"), 0u) << "closed once the answer was in";
    EXPECT_TRUE(runtime->closeAfterAnswer().empty());
}

TEST_F(AskFixture, AnAnswerForAWidgetThatStartedOverOrLeftIsDropped)
{
    auto waiting = question("wait");
    tessellon::testing::eventually([&] { return talk("status") == "working"; }, std::chrono::seconds(5));
    auto over = runtime->perform(spec::Action{spec::Action::StartOver{}}, {});
    EXPECT_FALSE(QCoro::waitFor(over));
    EXPECT_FALSE(QCoro::waitFor(waiting));
    EXPECT_EQ(talk("status"), "<none>") << "the late end leaves no trace";
    EXPECT_TRUE(std::none_of(logged.begin(), logged.end(), [](const LogLine& l) { return l.event == "asked"; }));
}

TEST_F(AskFixture, AFailedTurnSaysWhyWithoutSecretsAndEntersElse)
{
    auto dying = question("die");
    EXPECT_FALSE(QCoro::waitFor(dying));
    EXPECT_EQ(talk("status"), "failed");
    EXPECT_EQ(talk("reply"), "<none>");
    EXPECT_NE(talk("error"), "<none>");
    EXPECT_EQ(talk("error").find("sk-live-0123456789"), std::string::npos) << talk("error");
    EXPECT_EQ(shown(), "chat.failed");
}

} // namespace
} // namespace tessellon::widgets::testing

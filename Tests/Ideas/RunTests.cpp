// SPDX-License-Identifier: MIT
#include "IdeasFixture.h"
#include "PlatformLinux/LogindStandIn.h"

#include "Platform/DBus/DBusIdleInhibitor.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace tessellon::app {
namespace {

using testing::IdeasFixture;
using Message = agents::Conversation::Message;

using testing::runFor;

// The run's refusals: no agent process is started in any of them.
class Refusals : public IdeasFixture {};

TEST_F(Refusals, WithoutAnAgentNothingIsStored)
{
    SuggestionsModel& ideas = makeModel();
    ideas.find(agents->settings);
    ASSERT_EQ(ideas.conversation().messages.size(), 2u);
    EXPECT_EQ(ideas.conversation().messages[0].text, SuggestionsModel::prompt());
    EXPECT_EQ(ideas.conversation().messages[1].error, "Finding ideas needs an agent: pick one under Agent.");
    EXPECT_TRUE(store.runs().empty());
    EXPECT_FALSE(ideas.isKeepingAwake());
}

TEST_F(Refusals, WithoutTheToolServerTheEmptyRunStaysAsALook)
{
    useAgent("gemini", std::nullopt, std::nullopt);
    SuggestionsModel& ideas = makeModel();
    ideas.find(settings());
    ASSERT_TRUE(testing::eventually([&] { return !ideas.conversation().isWorking(); }));
    EXPECT_EQ(ideas.conversation().messages.back().error, "Couldn't find tess in the app to give your agent its tools.");
    ASSERT_EQ(ideas.runs().size(), 1u);
    EXPECT_TRUE(ideas.runs().front().ideas.empty());
    EXPECT_EQ(ideas.lastLook(), noon);
    EXPECT_EQ(inhibitor.held(), 0);
}

TEST_F(Refusals, ARunThatCannotBeStoredSaysWhy)
{
    useAgent("gemini", std::nullopt, std::nullopt);
    core::DataPaths::prepare();
    std::ofstream(core::DataPaths::suggestions()) << "not a folder";
    SuggestionsModel& ideas = makeModel();
    ideas.find(settings());
    ASSERT_TRUE(testing::eventually([&] { return !ideas.conversation().isWorking(); }));
    const auto& error = ideas.conversation().messages.back().error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Couldn't start a run: ", 0), 0u) << *error;
    EXPECT_FALSE(ideas.conversation().isWorking());
}

// Runs with the scripted agent, which calls the explore tools of the built tool server.
class Runs : public IdeasFixture {
protected:
    static void SetUpTestSuite()
    {
        try {
            testing::installedPeers();
        } catch (const std::exception& error) {
            s_problem = error.what();
        }
    }

    void SetUp() override
    {
        if (!s_problem.empty())
            GTEST_SKIP() << "the protocol peers are not installed: " << s_problem;
        make();
        useAgent("gemini", "--ideas", std::string(TESSELLON_EXECUTABLE));
        // The explore tools read the activity database; a morning of use is in it.
        recordActivity(noon - 3 * hour, noon - hour);
    }

    // What the agent suggests, whether its turn then ends, and how long it pauses after each idea.
    void plan(const std::vector<std::string>& names, bool thenWait, int pauseMs = 0)
    {
        std::string ideas;
        for (const std::string& name : names) {
            ideas += std::string(ideas.empty() ? "" : ",") + R"({"name": ")" + name
                + R"(", "saw": "You check it often.", "evidence": ["2026-03-02 09:00", "2026-03-02 10:30"], )"
                + R"("trigger": "Mornings", "does": "Shows it.", "compact": {"leading": {"symbol": "bolt.fill"}}})";
        }
        const auto file = machine.folder() / "ideas.json";
        std::ofstream(file, std::ios::trunc) << R"({"ideas": [)" << ideas << R"(], "then": ")"
                                              << (thenWait ? "wait" : "end") << R"(", "pause": )" << pauseMs << "}";
        qputenv("SCRIPTED_AGENT_IDEAS", QByteArray::fromStdString(file.string()));
    }

    SuggestionsModel& watchedModel()
    {
        SuggestionsModel& ideas = makeModel();
        // Each update moves the clock on, so the runs are read again as the agent works.
        QObject::connect(&ideas, &SuggestionsModel::conversationChanged, &ideas, [this, &ideas] {
            clock += 1500;
            for (const Message& message : ideas.conversation().messages)
                if (message.tool)
                    tools.push_back(*message.tool);
        });
        QObject::connect(&ideas, &SuggestionsModel::runsChanged, &ideas, [this, &ideas] {
            if (ideas.conversation().isWorking())
                openWhileWorking = std::max(openWhileWorking, ideas.openIdeas().size());
        });
        return ideas;
    }

    // Waits for the run's end and for a read of the runs after it.
    bool finished()
    {
        return testing::eventually([&] { return !model->conversation().isWorking(); }, std::chrono::seconds(60))
            && readAfter([&] { model->reloadRuns(); });
    }

    inline static std::string s_problem;
    std::vector<std::string> tools;
    std::size_t openWhileWorking = 0;
};

TEST_F(Runs, IdeasAppearWhileTheRunStreamsAndTheComputerStaysAwakeUntilItEnds)
{
    testing::LogindStandIn logind;
    ASSERT_TRUE(logind.ready());
    platform::DBusIdleInhibitor logindInhibitor(logind.bus);
    keepAwake = &logindInhibitor;
    // Each idea stays the last one for a moment, so a busy machine still reads one while the run streams.
    plan({"Standup notes", "Invoice copy", "Build status"}, false, 300);
    SuggestionsModel& ideas = watchedModel();
    ideas.lookByItself(settings());

    ideas.find(settings());
    ideas.find(settings()); // a second press while it streams starts nothing
    EXPECT_TRUE(ideas.conversation().isWorking());
    EXPECT_FALSE(ideas.isLookTimerActive()) << "no checks while a run starts";
    // The run is stored in the background, then the agent starts.
    ASSERT_TRUE(testing::eventually([&] { return ideas.isKeepingAwake(); }));
    EXPECT_TRUE(ideas.conversation().isWorking());
    EXPECT_FALSE(ideas.isLookTimerActive()) << "no checks while a run streams";
    ASSERT_EQ(ideas.runs().size(), 1u) << "the run shows as it starts";
    const std::string run = ideas.runs().front().id;
    ASSERT_TRUE(testing::eventually([&] { return logind.inhibitorCount() == 1; }));
    EXPECT_EQ(*(*logind.inhibitors().array())[0]["why"]->string(), "Looking for widget ideas");

    ASSERT_TRUE(finished());
    EXPECT_EQ(ideas.conversation().messages.back().status, Message::Status::Done);
    EXPECT_EQ(ideas.conversation().messages.back().text, "Suggested 3.");
    EXPECT_EQ(ideas.openIdeas().size(), 3u);
    EXPECT_GT(openWhileWorking, 0u) << "ideas showed before the run ended";
    EXPECT_NE(std::find(tools.begin(), tools.end(), "mcp__tessellon__suggest_widget"), tools.end());
    EXPECT_FALSE(ideas.isKeepingAwake());
    EXPECT_TRUE(testing::eventually([&] { return logind.inhibitorCount() == 0; })) << "released at the end";
    EXPECT_TRUE(ideas.isLookTimerActive()) << "the schedule checks again";

    // What the agent was told, and where it worked.
    std::vector<std::string> prompts;
    std::string folder;
    std::string runVariable;
    for (const auto& message : machine.wire("gemini")) {
        const auto* method = message["method"];
        if (method && *method->string() == "session/new") {
            folder = *(*message["params"])["cwd"]->string();
            for (const auto& variable : *(*(*(*message["params"])["mcpServers"]).array())[0]["env"]->array())
                if (*variable["name"]->string() == "TESSELLON_RUN")
                    runVariable = *variable["value"]->string();
        }
        if (method && *method->string() == "session/prompt")
            prompts.push_back(*(*(*(*message["params"])["prompt"]).array())[0]["text"]->string());
    }
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts.front(), SuggestionsModel::exploreContext() + "\n\n" + SuggestionsModel::runMessage(noon));
    EXPECT_EQ(folder, (store.folder() / run).string());
    EXPECT_EQ(runVariable, run);
}

TEST_F(Runs, StopKeepsTheIdeasSavedBefore)
{
    plan({"Standup notes", "Invoice copy"}, true);
    SuggestionsModel& ideas = watchedModel();
    ideas.find(settings());
    // The run is stored in the background.
    ASSERT_TRUE(testing::eventually(
        [&] { return !store.runs().empty() && store.runs().front().ideas.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(inhibitor.held(), 1);

    ASSERT_TRUE(readAfter([&] { ideas.stop(); }));
    EXPECT_FALSE(ideas.conversation().isWorking());
    EXPECT_EQ(ideas.conversation().messages.back().error, "Stopped.");
    EXPECT_EQ(ideas.openIdeas().size(), 2u);
    EXPECT_EQ(inhibitor.held(), 0);
    const agents::Conversation stopped = ideas.conversation();
    runFor(std::chrono::milliseconds(500));
    EXPECT_EQ(ideas.conversation(), stopped) << "the closed prompt's failure changes nothing";
}

TEST_F(Runs, AStopWhileTheRunIsStoredStartsNoAgent)
{
    plan({}, true);
    SuggestionsModel& ideas = watchedModel();
    ideas.find(settings());
    ASSERT_TRUE(readAfter([&] { ideas.stop(); }));
    runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(ideas.conversation().messages.back().error, "Stopped.");
    EXPECT_FALSE(ideas.isKeepingAwake());
    EXPECT_EQ(inhibitor.held(), 0);
    EXPECT_TRUE(machine.wire("gemini").empty()) << "no agent was started";
    EXPECT_EQ(ideas.runs().size(), 1u) << "what was stored stays as a look";
}

TEST_F(Runs, AnOldRunsLateEndLeavesTheNewRunAlone)
{
    plan({}, true);
    SuggestionsModel& ideas = watchedModel();
    ideas.find(settings());
    ASSERT_TRUE(testing::eventually(
        [&] { return ideas.conversation().messages.back().text == "Suggested 0."; }, std::chrono::seconds(60)));

    ideas.stop();
    ideas.find(settings()); // before the first run's prompt has failed with "closed"
    runFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(ideas.conversation().isWorking()) << ideas.conversation().messages.back().error.value_or("");
    EXPECT_TRUE(ideas.isKeepingAwake());
    EXPECT_EQ(inhibitor.held(), 1);
    ideas.stop();
}

TEST_F(Runs, ADraftIsBuiltAndAcceptedOnce)
{
    plan({"Standup notes"}, false);
    SuggestionsModel& ideas = watchedModel();
    ideas.find(settings());
    ASSERT_TRUE(finished());
    ASSERT_EQ(ideas.openIdeas().size(), 1u);
    const auto [run, idea] = ideas.openIdeas().front();

    WidgetChat& chat = ideas.chat(idea, run, *controller);
    chat.send(SuggestionsModel::buildRequest(idea));
    ASSERT_TRUE(testing::eventually([&] { return !chat.conversation().isWorking(); }, std::chrono::seconds(60)));
    ASSERT_EQ(chat.conversation().messages.back().text, "Built it.") << chat.conversation().messages.back().error.value_or("");
    const spec::Idea drafted = *ideas.idea(idea.id, run);
    ASSERT_TRUE(drafted.draft);

    const std::string id = acceptNow(drafted, run);
    EXPECT_TRUE(controller->isOn(id));
    const auto rows = controller->allWidgets();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; }))
        << "listed on the Widgets page";
    EXPECT_EQ(acceptNow(drafted, run), id);
    EXPECT_EQ(userWidgets(), std::vector<std::string>{id}) << "the second Accept installs nothing";
    EXPECT_TRUE(ideas.openIdeas().empty());
}

} // namespace
} // namespace tessellon::app

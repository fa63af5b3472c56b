// SPDX-License-Identifier: MIT
#include "Tessellon/Agent/AgentSettings.h"

#include "AgentMachine.h"

#include <gtest/gtest.h>

namespace agents = tessellon::agents;
using tessellon::app::AgentSettings;
using tessellon::core::JSONValue;
using tessellon::testing::AgentMachine;
using tessellon::testing::SettingsUnderTest;
using tessellon::testing::eventually;

namespace {

const std::vector<agents::AgentModel> offered{{"fast", "Fast", "Quick answers"}, {"deep", "Deep", std::nullopt}};
const std::vector<agents::AgentModel> earlier{{"old", "Old", std::nullopt}};
constexpr const char* earlierStored = R"({"agentModelLists": "{\"gemini\":[{\"id\":\"old\",\"name\":\"Old\"}]}"})";

void waitForModels(AgentSettings& settings)
{
    ASSERT_TRUE(eventually([&] { return !settings.loadingModels(); }));
}

struct OutcomeCase {
    const char* name;
    std::function<void(AgentMachine&)> install;
    std::vector<agents::AgentModel> models; // Gemini CLI's list afterwards
    std::optional<std::string> problem;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModelOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ModelOutcome, FilesTheListOrTheProblemUnderTheAgent)
{
    const auto& c = GetParam();
    AgentMachine machine;
    c.install(machine);
    machine.store(earlierStored);
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.setDirectory(QString::fromStdString(machine.home().string()));
    under.detect();

    settings.loadModels();
    EXPECT_TRUE(settings.loadingModels());
    waitForModels(settings);

    EXPECT_EQ(settings.models(), (AgentSettings::ModelLists{{"gemini", c.models}}));
    tessellon::platform::Defaults again(machine.settingsFile());
    EXPECT_EQ(AgentSettings(again, machine.host()).models(), settings.models());
    const auto problem = settings.modelProblems().find("gemini");
    EXPECT_EQ(problem == settings.modelProblems().end() ? std::nullopt : std::optional(problem->second), c.problem);
    EXPECT_EQ(machine.starts("gemini"), 1);
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, ModelOutcome,
    ::testing::Values(OutcomeCase{"Offered", [](AgentMachine& m) { m.installAgent("gemini"); }, offered, std::nullopt},
        OutcomeCase{"NoModelChoice", [](AgentMachine& m) { m.installAgent("gemini", ""); }, earlier,
            "Gemini CLI doesn't offer a model choice."},
        OutcomeCase{"AgentStops", [](AgentMachine& m) { m.installBroken("gemini"); }, earlier,
            "Gemini CLI didn't start a session: Gemini CLI stopped (3)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentSettings, ModelFetchOpensAPlainSessionInTheWorkingFolder)
{
    AgentMachine machine;
    machine.installAgent("gemini");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.setDirectory(QString::fromStdString(machine.home().string()));
    settings.setPickedModels({{"gemini", "deep"}});
    under.detect();

    settings.loadModels();
    waitForModels(settings);

    std::vector<std::string> methods;
    for (const auto& message : machine.wire("gemini")) {
        if (const JSONValue* method = message["method"])
            methods.push_back(*method->string());
        if (message["method"] && *message["method"] == JSONValue("session/new")) {
            EXPECT_EQ(*message["params"],
                JSONValue::object({{"cwd", machine.home().string()}, {"mcpServers", JSONValue::Array{}}}));
        }
    }
    // No model is selected and nothing is prompted.
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "session/new"}));
    EXPECT_EQ(machine.pathSeenBy("gemini"), machine.searchPath());
}

TEST(AgentSettings, ModelProblemClearsOnceTheAgentOffersModels)
{
    AgentMachine machine;
    machine.installAgent("gemini", "");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    under.detect();
    settings.loadModels();
    waitForModels(settings);
    ASSERT_EQ(settings.modelProblems().count("gemini"), 1u);

    machine.installAgent("gemini");
    settings.loadModels();
    waitForModels(settings);
    EXPECT_TRUE(settings.modelProblems().empty());
    EXPECT_EQ(settings.models(), (AgentSettings::ModelLists{{"gemini", offered}}));
}

TEST(AgentSettings, SecondModelFetchForTheSameAgentIsNotStarted)
{
    AgentMachine machine;
    machine.installAgent("gemini");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    under.detect();

    settings.loadModels();
    settings.loadModels();
    waitForModels(settings);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.loadingModels());
    EXPECT_EQ(machine.starts("gemini"), 1);
}

TEST(AgentSettings, PickingAnotherAgentWhileModelsLoadLoadsItsListToo)
{
    AgentMachine machine;
    machine.installAgent("gemini");
    machine.installAgent("opencode");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.setSelectedID("gemini");
    under.detect();

    settings.loadModels();
    settings.setSelectedID("opencode");
    settings.loadModels();
    ASSERT_TRUE(eventually([&] { return settings.models().size() == 2 && !settings.loadingModels(); }));

    // The first list is filed under the agent it was asked of.
    EXPECT_EQ(settings.models(), (AgentSettings::ModelLists{{"gemini", offered}, {"opencode", offered}}));
    EXPECT_EQ(machine.starts("gemini"), 1);
    EXPECT_EQ(machine.starts("opencode"), 1);
}

TEST(AgentSettings, NoModelFetchWithoutASelectedAgent)
{
    AgentMachine machine;
    machine.installAgent("gemini");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.loadModels(); // before detection
    settings.setSelectedID("none");
    under.detect();
    settings.loadModels();

    EXPECT_FALSE(settings.loadingModels());
    EXPECT_EQ(machine.starts("gemini"), 0);
}

} // namespace

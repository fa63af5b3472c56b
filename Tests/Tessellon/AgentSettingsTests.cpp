// SPDX-License-Identifier: MIT
#include "Tessellon/Agent/AgentSettings.h"

#include "AgentMachine.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace agents = tessellon::agents;
namespace app = tessellon::app;
namespace platform = tessellon::platform;
using tessellon::app::AgentSettings;
using tessellon::core::JSONValue;
using tessellon::spec::IdeasSchedule;
using tessellon::testing::AgentMachine;
using tessellon::testing::SettingsUnderTest;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::eventually;
using tessellon::testing::readFile;

namespace {

std::vector<std::string> ids(const std::vector<agents::AgentInfo>& agents)
{
    std::vector<std::string> result;
    for (const auto& agent : agents)
        result.push_back(agent.id);
    return result;
}

std::vector<std::string> missing(const std::vector<agents::KnownAgent>& agents)
{
    std::vector<std::string> result;
    for (const auto& known : agents)
        result.push_back(known.agent.id + " " + known.installGuide.value_or("(no guide)"));
    return result;
}

std::optional<std::string> selectedID(const AgentSettings& settings)
{
    const auto agent = settings.selected();
    return agent ? std::optional<std::string>(agent->id) : std::nullopt;
}

const AgentSettings::ModelLists geminiModels{
    {"gemini", {{"fast", "Fast", "Quick answers"}, {"deep", "Deep", std::nullopt}}}};

// ---- What construction reads

struct StoredCase {
    const char* name;
    const char* file;
    std::optional<std::string> selectedID;
    std::optional<QString> directory; // none: the home folder
    bool sendsScreenshot;
    const char* schedule;
    AgentSettings::ModelLists models;
    AgentSettings::Texts picked;
    bool pretends;
};

void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, ReadWithFallbacksAndWriteNothing)
{
    const auto& c = GetParam();
    AgentMachine machine;
    machine.store(c.file);
    const std::string before = readFile(machine.settingsFile().toStdString());
    SettingsUnderTest under(machine);
    const AgentSettings& settings = under.settings;

    EXPECT_EQ(settings.selectedID(), c.selectedID);
    EXPECT_EQ(settings.directory(), c.directory.value_or(QDir::homePath()));
    EXPECT_EQ(settings.sendsScreenshot(), c.sendsScreenshot);
    EXPECT_EQ(settings.ideasSchedule().rawValue(), c.schedule);
    EXPECT_EQ(settings.models(), c.models);
    EXPECT_EQ(settings.pickedModels(), c.picked);
    EXPECT_EQ(settings.pretendsNoneInstalled(), c.pretends);
    // Nothing found yet: no agent to connect to, and no detection started.
    EXPECT_TRUE(settings.detected().empty());
    EXPECT_TRUE(settings.notInstalled().empty());
    EXPECT_FALSE(settings.detecting());
    EXPECT_FALSE(settings.loadingModels());
    EXPECT_TRUE(settings.modelProblems().empty());
    EXPECT_EQ(settings.selected(), std::nullopt);
    // The text stays as it was: in place, or kept aside when it does not read.
    const std::filesystem::path file = machine.settingsFile().toStdString();
    std::string kept = std::filesystem::exists(file) ? readFile(file.string()) : std::string();
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with("settings.json.broken-"))
            kept = readFile(entry.path().string());
    }
    EXPECT_EQ(kept, before);
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, StoredSettings,
    ::testing::Values(
        StoredCase{"NothingStored", "{}", std::nullopt, std::nullopt, true, "daily", {}, {}, false},
        StoredCase{"EverythingStored",
            R"({"agent": "codex", "agentDirectory": "/srv/work", "agentScreenshot": false, "ideasSchedule": "weekly",
                "agentModelLists": "{\"gemini\":[{\"id\":\"fast\",\"name\":\"Fast\",\"detail\":\"Quick answers\"},{\"id\":\"deep\",\"name\":\"Deep\"}]}",
                "agentModels": {"gemini": "deep"}, "debug.noAgents": true})",
            "codex", QStringLiteral("/srv/work"), false, "weekly", geminiModels, {{"gemini", "deep"}}, true},
        StoredCase{"NoneChosen", R"({"agent": "none", "ideasSchedule": "never"})", "none", std::nullopt, true, "never",
            {}, {}, false},
        StoredCase{"ValuesOfTheWrongKind",
            R"({"agent": 5, "agentDirectory": "", "agentScreenshot": "no", "ideasSchedule": "hourly",
                "agentModelLists": "not json", "agentModels": {"gemini": 3, "codex": "gpt"}, "debug.noAgents": "yes"})",
            std::nullopt, std::nullopt, true, "daily", {}, {}, false},
        StoredCase{"ScheduleComparedExactly", R"({"ideasSchedule": "Weekly"})", std::nullopt, std::nullopt, true,
            "daily", {}, {}, false},
        StoredCase{"ModelWithoutName", R"({"agentModelLists": "{\"gemini\":[{\"id\":\"fast\"}]}"})", std::nullopt,
            std::nullopt, true, "daily", {}, {}, false},
        StoredCase{"ModelListNotAnArray",
            R"({"agentModelLists": "{\"gemini\":[{\"id\":\"fast\",\"name\":\"Fast\"}],\"codex\":{}}"})",
            std::nullopt, std::nullopt, true, "daily", {}, {}, false},
        StoredCase{"UnreadableFile", "{not json", std::nullopt, std::nullopt, true, "daily", {}, {}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- What assignments store

struct AssignmentCase {
    const char* name;
    std::function<void(AgentSettings&)> assign;
    const char* key;
    std::optional<JSONValue> stored; // none: the key is removed
    void (AgentSettings::*signal)();
    bool callsOnChange;
    // Checks the value, on the instance that was assigned and on a fresh one over the same file.
    std::function<void(const AgentSettings&)> check;
};

void PrintTo(const AssignmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class Assignments : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(Assignments, StoreTheKeySignalAfterwardsAndReadBack)
{
    const auto& c = GetParam();
    AgentMachine machine;
    machine.store(R"({"agent": "gemini"})");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;

    int onChange = 0;
    settings.setOnChange([&] { ++onChange; });
    int emitted = 0;
    bool storedWhenSignalled = false;
    QObject::connect(&settings, c.signal, &settings, [&] {
        ++emitted;
        under.defaults.sync();
        storedWhenSignalled = under.defaults.json(QString::fromUtf8(c.key)) == c.stored;
        c.check(settings);
    });

    c.assign(settings);

    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(storedWhenSignalled);
    EXPECT_EQ(onChange, c.callsOnChange ? 1 : 0);
    under.defaults.sync(); // the file is written by a worker
    const JSONValue file = machine.stored();
    EXPECT_EQ(file[c.key] ? std::optional<JSONValue>(*file[c.key]) : std::nullopt, c.stored);

    platform::Defaults again(machine.settingsFile());
    AgentSettings fresh(again, machine.host());
    c.check(fresh);
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, Assignments,
    ::testing::Values(
        AssignmentCase{"Agent", [](AgentSettings& s) { s.setSelectedID("codex"); }, "agent", JSONValue("codex"),
            &AgentSettings::selectedIDChanged, true,
            [](const AgentSettings& s) { EXPECT_EQ(s.selectedID(), "codex"); }},
        AssignmentCase{"NoAgentRemovesTheKey", [](AgentSettings& s) { s.setSelectedID(std::nullopt); }, "agent",
            std::nullopt, &AgentSettings::selectedIDChanged, true,
            [](const AgentSettings& s) { EXPECT_EQ(s.selectedID(), std::nullopt); }},
        AssignmentCase{"Directory", [](AgentSettings& s) { s.setDirectory(QStringLiteral("/srv/my work")); },
            "agentDirectory", JSONValue("/srv/my work"), &AgentSettings::directoryChanged, true,
            [](const AgentSettings& s) { EXPECT_EQ(s.directory(), QStringLiteral("/srv/my work")); }},
        AssignmentCase{"Screenshot", [](AgentSettings& s) { s.setSendsScreenshot(false); }, "agentScreenshot",
            JSONValue(false), &AgentSettings::sendsScreenshotChanged, false,
            [](const AgentSettings& s) { EXPECT_FALSE(s.sendsScreenshot()); }},
        AssignmentCase{"ScreenshotEqualToTheDefaultIsStoredToo", [](AgentSettings& s) { s.setSendsScreenshot(true); },
            "agentScreenshot", JSONValue(true), &AgentSettings::sendsScreenshotChanged, false,
            [](const AgentSettings& s) { EXPECT_TRUE(s.sendsScreenshot()); }},
        AssignmentCase{"Schedule",
            [](AgentSettings& s) { s.setIdeasSchedule(IdeasSchedule::Kind::everyFewDays); }, "ideasSchedule",
            JSONValue("everyFewDays"), &AgentSettings::ideasScheduleChanged, false,
            [](const AgentSettings& s) { EXPECT_EQ(s.ideasSchedule(), IdeasSchedule::Kind::everyFewDays); }},
        AssignmentCase{"ModelListsAsJSONText", [](AgentSettings& s) { s.setModels(geminiModels); },
            "agentModelLists",
            JSONValue(R"({"gemini":[{"detail":"Quick answers","id":"fast","name":"Fast"},{"id":"deep","name":"Deep"}]})"),
            &AgentSettings::modelsChanged, false,
            [](const AgentSettings& s) { EXPECT_EQ(s.models(), geminiModels); }},
        AssignmentCase{"PickedModels",
            [](AgentSettings& s) { s.setPickedModels({{"gemini", "deep"}, {"codex", "o3"}}); }, "agentModels",
            JSONValue::object({{"gemini", "deep"}, {"codex", "o3"}}), &AgentSettings::pickedModelsChanged, true,
            [](const AgentSettings& s) {
                EXPECT_EQ(s.pickedModels(), (AgentSettings::Texts{{"gemini", "deep"}, {"codex", "o3"}}));
            }},
        AssignmentCase{"PretendNoneInstalled", [](AgentSettings& s) { s.setPretendsNoneInstalled(true); },
            "debug.noAgents", JSONValue(true), &AgentSettings::pretendsNoneInstalledChanged, false,
            [](const AgentSettings& s) { EXPECT_TRUE(s.pretendsNoneInstalled()); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- Which agent is selected

struct SelectionCase {
    const char* name;
    std::optional<std::string> chosen;
    std::vector<std::string> programs;
    std::optional<std::string> selected;
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, FollowsTheChoiceAmongTheInstalledAgents)
{
    const auto& c = GetParam();
    AgentMachine machine;
    for (const auto& program : c.programs)
        machine.install(program);
    SettingsUnderTest under(machine);
    under.settings.setSelectedID(c.chosen);
    under.detect();

    EXPECT_EQ(selectedID(under.settings), c.selected);
    EXPECT_EQ(under.settings.selectedID(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, Selection,
    ::testing::Values(SelectionCase{"NeverChosen", std::nullopt, {"gemini", "copilot"}, "gemini"},
        SelectionCase{"ChosenAndInstalled", "copilot", {"gemini", "copilot"}, "copilot"},
        SelectionCase{"ChosenButMissing", "codex", {"gemini", "copilot"}, "gemini"},
        SelectionCase{"ComparedCaseSensitively", "Copilot", {"gemini", "copilot"}, "gemini"},
        SelectionCase{"NoneChosen", "none", {"gemini", "copilot"}, std::nullopt},
        SelectionCase{"NothingInstalled", "gemini", {}, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentSettings, StoredChoiceTakesEffectOnceItsAgentIsInstalled)
{
    AgentMachine machine;
    machine.install("gemini");
    machine.install("copilot");
    SettingsUnderTest under(machine);
    under.settings.setSelectedID("codex");
    under.detect();
    EXPECT_EQ(selectedID(under.settings), "gemini");

    machine.install("codex");
    machine.install("npx");
    under.detect();
    EXPECT_EQ(selectedID(under.settings), "codex");
}

// ---- Detection

TEST(AgentSettings, DetectionPublishesTheAgentsAndTheSearchPath)
{
    AgentMachine machine;
    machine.install("gemini");
    machine.install("copilot");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    std::vector<std::string> order;
    settings.setOnChange([&] { order.push_back("onChange"); });
    QObject::connect(&settings, &AgentSettings::detectedChanged, &settings, [&] { order.push_back("detected"); });
    QObject::connect(&settings, &AgentSettings::detectingChanged, &settings,
        [&] { order.push_back(settings.detecting() ? "detecting" : "done"); });

    settings.detect();
    EXPECT_TRUE(settings.detecting());
    ASSERT_TRUE(eventually([&] { return !settings.detecting(); }));

    EXPECT_EQ(ids(settings.detected()), (std::vector<std::string>{"gemini", "copilot"}));
    EXPECT_EQ(missing(settings.notInstalled()),
        (std::vector<std::string>{"claude https://docs.claude.com/en/docs/claude-code/setup",
            "codex https://developers.openai.com/codex/cli", "opencode https://opencode.ai/docs/",
            "cursor https://cursor.com/docs/cli/installation"}));
    // The search path found goes to each child; this process's own environment stays as it was.
    EXPECT_EQ(qgetenv("PATH").toStdString(), machine.processPath());
    EXPECT_EQ(order, (std::vector<std::string>{"detecting", "detected", "done", "onChange"}));
}

TEST(AgentSettings, PretendingNoneInstalledListsEveryAgentAsMissing)
{
    AgentMachine machine;
    machine.install("gemini");
    machine.install("copilot");
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.setSelectedID("gemini");

    settings.setPretendsNoneInstalled(true);
    EXPECT_TRUE(settings.detecting());
    ASSERT_TRUE(eventually([&] { return !settings.detecting(); }));
    EXPECT_TRUE(settings.detected().empty());
    EXPECT_EQ(missing(settings.notInstalled()),
        (std::vector<std::string>{"claude https://docs.claude.com/en/docs/claude-code/setup",
            "codex https://developers.openai.com/codex/cli", "gemini https://github.com/google-gemini/gemini-cli",
            "opencode https://opencode.ai/docs/", "cursor https://cursor.com/docs/cli/installation",
            "copilot https://docs.github.com/en/copilot/how-tos/set-up/install-copilot-cli"}));
    EXPECT_EQ(settings.selectedID(), "gemini");
    EXPECT_EQ(settings.selected(), std::nullopt);
    EXPECT_EQ(qgetenv("PATH").toStdString(), machine.processPath());

    settings.setPretendsNoneInstalled(false);
    ASSERT_TRUE(eventually([&] { return !settings.detecting(); }));
    EXPECT_EQ(ids(settings.detected()), (std::vector<std::string>{"gemini", "copilot"}));
}

TEST(AgentSettings, OnlyTheNewestOfOverlappingDetectionsPublishes)
{
    AgentMachine machine;
    const auto older = machine.folder() / "older";
    const auto newer = machine.folder() / "newer";
    const auto seen = machine.folder() / "path-seen";
    for (const auto& [folder, program] : {std::pair(older, "gemini"), std::pair(newer, "copilot")}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / program) << "#!/bin/sh\nprintf '%s' \"$PATH\" > '" << seen.string() << "'\n";
        std::filesystem::permissions(folder / program, std::filesystem::perms::owner_all);
    }
    // The first probe is slow and finds Gemini CLI; the next one is quick and finds Copilot.
    const auto mark = machine.folder() / "first-probe";
    machine.setShell("if mkdir '" + mark.string() + "' 2>/dev/null; then sleep 2; printf '__PATH__%s__PATH__' '"
        + older.string() + "'; else printf '__PATH__%s__PATH__' '" + newer.string() + "'; fi");

    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    int published = 0;
    settings.setOnChange([&] { ++published; });
    settings.detect();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(mark); }));
    settings.detect();
    ASSERT_TRUE(eventually([&] { return !settings.detecting(); }));
    EXPECT_EQ(ids(settings.detected()), std::vector<std::string>{"copilot"});

    // The slow probe ends later and changes nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(settings.detected()), std::vector<std::string>{"copilot"});
    EXPECT_FALSE(settings.detecting());
    EXPECT_EQ(published, 1);
    // Connections get the newest search path.
    const auto connection = settings.connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(tessellon::testing::settle(connection->availableModels()));
    EXPECT_EQ(tessellon::testing::readFile(seen).rfind(newer.string() + ":", 0), 0u);
    EXPECT_EQ(qgetenv("PATH").toStdString(), machine.processPath());
}

TEST(AgentSettings, SettingsGoneBeforeTheirSearchEndsAreLeftAlone)
{
    AgentMachine machine;
    machine.install("gemini");
    const auto mark = machine.folder() / "probe-started";
    machine.setShell("mkdir '" + mark.string() + "'; sleep 1; printf '__PATH__%s__PATH__' /usr/bin");
    auto under = std::make_unique<SettingsUnderTest>(machine);
    under->settings.detect();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(mark); }));
    under.reset();
    // The search ends after its settings; its result goes nowhere.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// ---- The request for a missing agent

TEST(AgentSettings, MissingAgentRequestNamesTheAgentsFound)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "Agents found: none"},
        {{"claude", "npx", "opencode"}, "Agents found: claude, opencode"},
    };
    for (const auto& [programs, context] : cases) {
        AgentMachine machine;
        for (const auto& program : programs)
            machine.install(program);
        SettingsUnderTest under(machine);
        under.detect();
        const app::FeedbackRequest request = under.settings.missingAgentRequest();
        EXPECT_EQ(request,
            (app::FeedbackRequest{
                .title = QStringLiteral("Request an agent"),
                .detail = QStringLiteral("Which coding agent do you use? We'll email you when Tessellon works with it."),
                .placeholder = QStringLiteral("Its name, or a link to it"),
                .prefill = QStringLiteral("Add this agent: "),
                .emailPrompt = QStringLiteral("Your email, so we can tell you when it's added"),
                .requiresEmail = true,
                .context = QString::fromStdString(context),
            }))
            << context;
    }
}

// ---- Choosing the working folder

// Answers the next modal folder dialog: with that folder, or by cancelling when none is given.
void answerFolderDialog(std::optional<QString> folder, QString* shownIn)
{
    QTimer::singleShot(0, [folder, shownIn] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal folder dialog";
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (auto* open = qobject_cast<QFileDialog*>(widget))
                    open->reject();
            }
            return;
        }
        *shownIn = dialog->directory().absolutePath();
        if (dialog->fileMode() != QFileDialog::Directory)
            ADD_FAILURE() << "the dialog lets the user choose files";
        if (!folder) {
            dialog->reject();
            return;
        }
        dialog->selectFile(*folder);
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST(AgentSettings, ChoosingTheFolderStoresItAndCancellingChangesNothing)
{
    AgentMachine machine;
    const QString start = QString::fromStdString((machine.folder() / "home").string());
    const QString chosen = QString::fromStdString((machine.folder() / "bin").string());
    SettingsUnderTest under(machine);
    AgentSettings& settings = under.settings;
    settings.setDirectory(start);
    int onChange = 0;
    settings.setOnChange([&] { ++onChange; });

    QString shownIn;
    answerFolderDialog(std::nullopt, &shownIn);
    settings.chooseDirectory();
    EXPECT_EQ(shownIn, start);
    EXPECT_EQ(settings.directory(), start);
    EXPECT_EQ(onChange, 0);

    answerFolderDialog(chosen, &shownIn);
    settings.chooseDirectory();
    EXPECT_EQ(settings.directory(), chosen);
    EXPECT_EQ(onChange, 1);
    under.defaults.sync(); // the file is written by a worker
    EXPECT_EQ(*machine.stored()["agentDirectory"], JSONValue(chosen.toStdString()));
}

} // namespace

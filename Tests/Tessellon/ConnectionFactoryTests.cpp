// SPDX-License-Identifier: MIT
#include "Tessellon/Agent/AgentSettings.h"

#include "AgentMachine.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace agents = tessellon::agents;
using tessellon::app::AgentSettings;
using tessellon::core::JSONValue;
using tessellon::testing::AgentMachine;
using tessellon::testing::SettingsUnderTest;
using tessellon::testing::settle;

namespace {

constexpr const char* executable = "/opt/tessellon/bin/tessellon";

JSONValue parse(const std::string& text)
{
    auto value = JSONValue::parse(text);
    if (!value)
        ADD_FAILURE() << "not JSON: " << text;
    return value.value_or(JSONValue());
}

// Claude Code runs through npx; every other agent through its own program.
std::string programOf(const std::string& agent)
{
    return agent == "claude" ? "npx" : agent;
}

struct Machine {
    AgentMachine machine;
    std::string work = (machine.folder() / "work").string();
    std::string other = (machine.folder() / "other").string();
    std::string temporary = (machine.folder() / "tmp").string();

    Machine()
    {
        machine.install("claude");
        machine.installAgent("npx");
        machine.installAgent("gemini");
        for (const auto& folder : {work, other, temporary})
            std::filesystem::create_directories(folder);
    }
};

struct FactoryCase {
    const char* name;
    const char* agent;
    std::optional<std::string> picked;
    bool hasExecutable;
    std::function<std::unique_ptr<agents::AgentConnection>(const AgentSettings&, const Machine&)> make;
    // The expected "session/new" parameters and first prompt text, as JSON text after substitution.
    std::function<std::string(const Machine&)> session;
    std::function<std::string(const Machine&)> context;
    bool allowsTools;
};

void PrintTo(const FactoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class Factories : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(Factories, BuildTheSessionTheAgentSees)
{
    const auto& c = GetParam();
    Machine m;
    SettingsUnderTest under(m.machine, c.hasExecutable ? std::optional<std::string>(executable) : std::nullopt);
    AgentSettings& settings = under.settings;
    settings.setSelectedID(c.agent);
    settings.setDirectory(QString::fromStdString(m.work));
    if (c.picked)
        settings.setPickedModels({{c.agent, *c.picked}});
    under.detect();

    const auto connection = c.make(settings, m);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->agent().id, c.agent);
    const auto turn = connection->prompt("permission", {}, nullptr, {});
    ASSERT_TRUE(settle(turn));
    EXPECT_EQ(turn.result().reply(), c.allowsTools ? "selected once" : "selected no");

    const std::string program = programOf(c.agent);
    std::vector<std::string> methods;
    for (const auto& message : m.machine.wire(program)) {
        const JSONValue* method = message["method"];
        if (!method)
            continue;
        methods.push_back(*method->string());
        if (*method == JSONValue("session/new")) {
            EXPECT_EQ(*message["params"], parse(c.session(m)));
        }
        if (*method == JSONValue("session/set_config_option")) {
            EXPECT_EQ(*(*message["params"])["value"], JSONValue(c.picked.value_or("(none)")));
        }
        if (*method == JSONValue("session/prompt")) {
            const JSONValue& block = (*(*message["params"])["prompt"]).array()->front();
            EXPECT_EQ(*block["text"], JSONValue(c.context(m) + "\n\npermission"));
        }
    }
    std::vector<std::string> expected{"initialize", "session/new", "session/prompt"};
    if (c.picked)
        expected.insert(expected.begin() + 2, "session/set_config_option");
    EXPECT_EQ(methods, expected);
    // The search path is the one variable the connection sets.
    EXPECT_EQ(m.machine.pathSeenBy(program), m.machine.searchPath());
}

std::string chatServer(const std::string& env)
{
    return std::string(R"([{"name":"tessellon","command":")") + executable + R"(","args":["mcp"],"env":)" + env + "}]";
}

std::string exploreServer()
{
    return std::string(R"([{"name":"tessellon","command":")") + executable
        + R"(","args":["mcp","--explore"],"env":[{"name":"TESSELLON_RUN","value":"2024-05-01T09:00:00Z"}]}])";
}

std::string session(const std::string& cwd, const std::string& servers, const std::string& meta = {})
{
    return R"({"cwd":")" + cwd + R"(","mcpServers":)" + servers + (meta.empty() ? "" : R"(,"_meta":)" + meta) + "}";
}

const std::string reviewMeta = R"({"claudeCode":{"options":{"tools":[],"settingSources":[],"strictMcpConfig":true}}})";
const std::string exploreMeta = R"({"claudeCode":{"options":{"tools":[],"settingSources":[],"strictMcpConfig":true,
    "allowedTools":["mcp__tessellon"]}}})";

std::string defaultContext(const Machine&)
{
    return AgentSettings::defaultChatContext();
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, Factories,
    ::testing::Values(
        FactoryCase{"IslandChat", "gemini", "deep", true,
            [](const AgentSettings& s, const Machine&) { return s.connect(std::nullopt, std::nullopt, "chat-7"); },
            [](const Machine& m) {
                return session(m.work, chatServer(R"([{"name":"TESSELLON_CONVERSATION","value":"chat-7"}])"));
            },
            defaultContext, true},
        FactoryCase{"ChatWithEmptyConversation", "gemini", std::nullopt, true,
            [](const AgentSettings& s, const Machine&) { return s.connect(std::nullopt, std::nullopt, ""); },
            [](const Machine& m) {
                return session(m.work, chatServer(R"([{"name":"TESSELLON_CONVERSATION","value":""}])"));
            },
            defaultContext, true},
        FactoryCase{"ChatWithoutConversation", "claude", std::nullopt, true,
            [](const AgentSettings& s, const Machine&) { return s.connect(); },
            [](const Machine& m) { return session(m.work, chatServer("[]")); }, defaultContext, true},
        FactoryCase{"EditorChat", "gemini", std::nullopt, true,
            [](const AgentSettings& s, const Machine& m) {
                return s.connect(QString::fromStdString(m.other), "Edit the widget.");
            },
            [](const Machine& m) { return session(m.other, chatServer("[]")); },
            [](const Machine&) { return std::string("Edit the widget."); }, true},
        FactoryCase{"ChatWithEmptyContext", "gemini", std::nullopt, true,
            [](const AgentSettings& s, const Machine&) { return s.connect(std::nullopt, ""); },
            [](const Machine& m) { return session(m.work, chatServer("[]")); },
            [](const Machine&) { return std::string(); }, true},
        FactoryCase{"ChatWithoutExecutable", "gemini", std::nullopt, false,
            [](const AgentSettings& s, const Machine&) { return s.connect(std::nullopt, std::nullopt, "chat-7"); },
            [](const Machine& m) { return session(m.work, "[]"); }, defaultContext, true},
        FactoryCase{"Review", "claude", "deep", true,
            [](const AgentSettings& s, const Machine&) { return s.readOnlyConnection("Review it."); },
            [](const Machine& m) { return session(m.temporary, "[]", reviewMeta); },
            [](const Machine&) { return std::string("Review it."); }, false},
        FactoryCase{"IdeaRunWithClaude", "claude", std::nullopt, true,
            [](const AgentSettings& s, const Machine& m) {
                return s.exploreConnection("2024-05-01T09:00:00Z", QString::fromStdString(m.other), "Look.");
            },
            [](const Machine& m) { return session(m.other, exploreServer(), exploreMeta); },
            [](const Machine&) { return std::string("Look."); }, false},
        FactoryCase{"IdeaRunWithGemini", "gemini", "deep", true,
            [](const AgentSettings& s, const Machine& m) {
                return s.exploreConnection("2024-05-01T09:00:00Z", QString::fromStdString(m.other), "Look.");
            },
            [](const Machine& m) { return session(m.other, exploreServer()); },
            [](const Machine&) { return std::string("Look."); }, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct AbsentCase {
    const char* name;
    std::optional<std::string> chosen;
    bool detected;
    bool hasExecutable;
    bool chat, review, ideaRun; // whether each factory gives a connection
};

void PrintTo(const AbsentCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoConnection : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(NoConnection, WhenTheFactoryHasNothingToConnectTo)
{
    const auto& c = GetParam();
    Machine m;
    m.machine.install("codex");
    SettingsUnderTest under(m.machine, c.hasExecutable ? std::optional<std::string>(executable) : std::nullopt);
    AgentSettings& settings = under.settings;
    settings.setSelectedID(c.chosen);
    if (c.detected)
        under.detect();

    EXPECT_EQ(settings.connect() != nullptr, c.chat);
    EXPECT_EQ(settings.readOnlyConnection("Review it.") != nullptr, c.review);
    EXPECT_EQ(settings.exploreConnection("run", QString::fromStdString(m.other), "Look.") != nullptr, c.ideaRun);
}

INSTANTIATE_TEST_SUITE_P(AgentSettings, NoConnection,
    ::testing::Values(AbsentCase{"BeforeDetection", "claude", false, true, false, false, false},
        AbsentCase{"NoneChosen", "none", true, true, false, false, false},
        AbsentCase{"ReviewOnlyWithClaudeCode", "codex", true, true, true, false, true},
        AbsentCase{"IdeaRunNeedsTheExecutable", "claude", true, false, true, true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The "session/new" parameters the agent received from the program's first connection.
JSONValue sessionSeenBy(const AgentMachine& machine, const std::string& program)
{
    for (const auto& message : machine.wire(program)) {
        if (const JSONValue* method = message["method"]; method && *method == JSONValue("session/new"))
            return *message["params"];
    }
    return JSONValue();
}

TEST(AgentSettings, ToolServerEntriesCarryTheSessionBusAndRuntimeFolder)
{
    Machine m;
    auto host = m.machine.host(executable);
    host.serverEnvironment = {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}};
    tessellon::platform::Defaults defaults(m.machine.settingsFile());
    AgentSettings settings(defaults, host);
    settings.setSelectedID("gemini");
    settings.setDirectory(QString::fromStdString(m.work));
    settings.detect();
    ASSERT_TRUE(tessellon::testing::eventually([&] { return !settings.detecting(); }));

    const auto connection = settings.connect(std::nullopt, std::nullopt, "chat-7");
    ASSERT_TRUE(connection);
    ASSERT_TRUE(settle(connection->availableModels()));
    EXPECT_EQ(sessionSeenBy(m.machine, "gemini"),
        parse(session(m.work, chatServer(R"([{"name":"TESSELLON_CONVERSATION","value":"chat-7"},
            {"name":"XDG_RUNTIME_DIR","value":"/run/user/1000"},
            {"name":"DBUS_SESSION_BUS_ADDRESS","value":"unix:path=/run/user/1000/bus"}])"))));
}

TEST(AgentSettings, FolderThatNoLongerExistsFallsBackToHome)
{
    Machine m;
    SettingsUnderTest under(m.machine);
    AgentSettings& settings = under.settings;
    settings.setSelectedID("gemini");
    const auto gone = m.machine.folder() / "moved-away";
    settings.setDirectory(QString::fromStdString(gone.string()));
    under.detect();

    const auto connection = settings.connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(settle(connection->availableModels()));
    const JSONValue params = sessionSeenBy(m.machine, "gemini");
    ASSERT_TRUE(params["cwd"]);
    EXPECT_EQ(*params["cwd"], JSONValue(QDir::homePath().toStdString()));
    // The choice stays as the user made it: the folder may come back.
    EXPECT_EQ(settings.directory().toStdString(), gone.string());
}

TEST(AgentSettings, DefaultChatContextIsNineLinesAboutTheLinuxPanel)
{
    const std::string& text = AgentSettings::defaultChatContext();
    EXPECT_EQ(text.size(), 2050u);
    EXPECT_EQ(text.rfind("[Tessellon] This message comes from Tessellon, a Linux desktop app that shows a small "
                         "panel at the top of the screen.",
                  0),
        0u);
    EXPECT_TRUE(text.ends_with("screenshot of that window."));
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(lines[1].empty());
    EXPECT_TRUE(lines[7].empty());
    EXPECT_NE(lines[5].find("a \"Clean up\" reply button"), std::string::npos);
    EXPECT_EQ(text.find("macOS"), std::string::npos);
    EXPECT_EQ(text.find("MacBook"), std::string::npos);
}

TEST(AgentSettings, OwnExecutableIsTheRealPathOfThisProgram)
{
    const auto path = AgentSettings::ownExecutable();
    ASSERT_TRUE(path);
    const std::filesystem::path file(*path);
    EXPECT_TRUE(file.is_absolute());
    EXPECT_EQ(std::filesystem::canonical(file), file);
    EXPECT_EQ(file.filename(), "TessellonTests");
    EXPECT_EQ(AgentSettings::Host::current().executable, path);
}

} // namespace

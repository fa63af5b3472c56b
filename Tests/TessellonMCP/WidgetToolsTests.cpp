// SPDX-License-Identifier: MIT
// The widget tools end to end: the real tool server, a session bus and a stand-in application.
#include "Support/ChildProcess.h"
#include "Support/JSONPrint.h"
#include "Support/TemporaryFolder.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace fs = std::filesystem;
using tessellon::core::JSONValue;
using tessellon::testing::BackgroundProcess;
using tessellon::testing::runProcess;
using tessellon::testing::TemporaryFolder;

namespace {

std::string toolWidgetJSON(const std::string& id, const std::string& name)
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": "idle",
        "commands": {"start": {"inputs": {"minutes": {"type": "number"}}, "do": [{"go": "running"}]}},
        "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}, "running": {"compact": {"leading": {"text": "on"}}}}})";
}

// A private home for one tool-server run: settings, shipped root, user widgets and runtime folder.
class WidgetToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A bus of its own, so that tests running side by side never see each other's requests.
        if (!fs::exists("/usr/bin/dbus-daemon"))
            GTEST_FAIL() << "needs /usr/bin/dbus-daemon, which is not installed (scripts/install-deps installs it)";
        m_bus = std::make_unique<BackgroundProcess>(std::vector<std::string>{"/usr/bin/dbus-daemon",
            "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"});
        const auto address = m_bus->readLine();
        ASSERT_TRUE(address) << "dbus-daemon did not start";
        m_busAddress = *address;
        m_temp.write("config/tessellon/settings.json",
            R"({"devWidgetsPath": ")" + (m_temp / "shipped").string() + R"(", "widgetSwitches": {"off": false}})");
        m_temp.write("shipped/library.json", R"({"on": []})");
        m_temp.write("shipped/GUIDE.md", "# Guide\n");
        m_temp.write("data/Tessellon/widgets/timer/widget.json", toolWidgetJSON("timer", "Tea Timer"));
        m_temp.write("data/Tessellon/widgets/off/widget.json", toolWidgetJSON("off", "Switched Off"));
        fs::create_directories(m_temp / "runtime");
    }

    std::vector<std::string> environment(bool inChat = false) const
    {
        std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "XDG_CONFIG_HOME=" + (m_temp / "config").string(),
            "XDG_DATA_HOME=" + (m_temp / "data").string(), "XDG_RUNTIME_DIR=" + (m_temp / "runtime").string()};
        if (inChat)
            env.push_back("TESSELLON_CONVERSATION=chat-7");
        return env;
    }

    // Calls one tool and gives its result object.
    JSONValue call(const std::string& tool, const JSONValue& arguments, bool inChat = false, const char* mode = "--widgets")
    {
        const auto request = JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", tool}, {"arguments", arguments}})}});
        std::vector<std::string> argv{TESSELLON_EXECUTABLE, "mcp"};
        if (*mode)
            argv.push_back(mode);
        const auto result = runProcess(argv, *request.write() + "\n", environment(inChat));
        EXPECT_EQ(result.err, "");
        const auto reply = JSONValue::parse(result.out);
        if (!reply || !(*reply)["result"])
            return JSONValue();
        return *(*reply)["result"];
    }

    static JSONValue text(const std::string& text, bool isError)
    {
        return JSONValue::object({{"content", JSONValue::array({JSONValue::object({{"type", "text"}, {"text", text}})})},
            {"isError", isError}});
    }

    // The stand-in application, in the same runtime folder; it prints "ready" once it listens.
    std::unique_ptr<BackgroundProcess> startResponder(std::vector<std::string> arguments = {}) const
    {
        arguments.insert(arguments.begin(), TESSELLON_RESPONDER);
        auto responder = std::make_unique<BackgroundProcess>(arguments, environment());
        EXPECT_EQ(responder->readLine(), "ready");
        return responder;
    }

    std::size_t filesInRuntimeFolder() const
    {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it(m_temp / "runtime" / "tessellon", error), end; !error && it != end; it.increment(error))
            ++count;
        return count;
    }

    TemporaryFolder m_temp;
    std::unique_ptr<BackgroundProcess> m_bus;
    std::string m_busAddress;
};


std::vector<JSONValue> requestsSeen(BackgroundProcess& responder)
{
    responder.closeInput();
    std::vector<JSONValue> seen;
    while (auto line = responder.readLine(2000))
        seen.push_back(*JSONValue::parse(*line));
    return seen;
}

TEST_F(WidgetToolsTest, RunCommandRoundTrip)
{
    auto responder = startResponder({"--run", R"({"ok": true, "message": "Steeping for 3 minutes."})"});
    EXPECT_EQ(call("run_widget_command",
                  JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", JSONValue::object({{"minutes", 3}})}, {"stay", false}})),
        text("Steeping for 3 minutes.", false));
    const auto seen = requestsSeen(*responder);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen[0]["name"], JSONValue("sh.tessellon.app.runCommand"));
    const JSONValue& info = *seen[0]["userInfo"];
    EXPECT_EQ(*info["id"], JSONValue("timer"));
    EXPECT_EQ(*info["command"], JSONValue("start"));
    EXPECT_EQ(*JSONValue::parse(*info["inputs"]->string()), JSONValue::object({{"minutes", 3}}));
    EXPECT_EQ(*info["stay"], JSONValue("false"));
    EXPECT_EQ(info["closeChat"], nullptr);
    EXPECT_EQ(info["reply"]->string()->rfind((m_temp / "runtime" / "tessellon" / "tessellon-runCommand-").string(), 0), 0u);
    EXPECT_EQ(filesInRuntimeFolder(), 0u) << "the reply is removed once read";
}

TEST_F(WidgetToolsTest, RunCommandReadsTheAnswer)
{
    struct Case {
        const char* reply;
        JSONValue result;
    };
    const Case cases[] = {
        {R"({"ok": false, "message": "No timer running."})", text("No timer running.", true)},
        {R"({"message": "Started."})", text("Started.", true)},
        {R"({})", text("done", true)},
        {R"({"ok": "true", "message": "Started."})", text("Started.", true)},
        {R"({"ok": true})", text("done", false)},
    };
    for (const auto& c : cases) {
        auto responder = startResponder({"--run", c.reply});
        const auto result = call("run_widget_command",
            JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", JSONValue::object({{"minutes", 3}})}}));
        EXPECT_EQ(result.write(), c.result.write()) << c.reply;
    }
}

TEST_F(WidgetToolsTest, ChecksWhatItCanBeforeAsking)
{
    auto responder = startResponder();
    const auto notFound = [](const std::string& id) { return text("No widget called " + id + "; see list_widgets.", true); };
    EXPECT_EQ(call("run_widget_command", JSONValue::object({{"id", "off"}, {"command", "start"}})), notFound("off"));
    EXPECT_EQ(call("run_widget_command", JSONValue::object({{"command", "start"}})),
        text("run_widget_command needs the widget's id as a string; see list_widgets.", true));
    EXPECT_EQ(call("open_widget", JSONValue::object({{"id", 7}})), text("open_widget needs the widget's id as a string; see list_widgets.", true));
    m_temp.write("data/Tessellon/widgets/clock/widget.json",
        R"({"id": "clock", "initial": "idle", "states": {"idle": {"compact": {"leading": {"text": "12:00"}}}}})");
    EXPECT_EQ(call("run_widget_command", JSONValue::object({{"id", "clock"}, {"command", "start"}})),
        text("clock has no commands; open it with open_widget to show it.", true));
    EXPECT_EQ(call("open_widget", JSONValue::object({{"id", "Timer"}})), notFound("Timer"));
    const auto problem = call("run_widget_command", JSONValue::object({{"id", "timer"}, {"command", "stop"}}));
    EXPECT_EQ(*problem["isError"], JSONValue(true));
    EXPECT_TRUE(requestsSeen(*responder).empty()) << "nothing is posted for a refused call";
}

struct MCPToolResultText {
    const char* text;
    bool isError;
};

TEST_F(WidgetToolsTest, OpenWidgetSaysWhenTheApplicationCouldNotShowIt)
{
    const std::pair<const char*, MCPToolResultText> cases[] = {
        {R"({"ok": false, "message": "timer has no state named \"later\"."})", {"timer has no state named \"later\".", true}},
        {R"({"ok": false})", {"Tessellon couldn't show Tea Timer.", true}},
        {R"({})", {"Opened Tea Timer on the island.", false}},
    };
    for (const auto& [reply, expected] : cases) {
        auto responder = startResponder({"--open", reply});
        EXPECT_EQ(call("open_widget", JSONValue::object({{"id", "timer"}})), text(expected.text, expected.isError)) << reply;
    }
}

TEST_F(WidgetToolsTest, OpenWidgetClosesTheChatOnlyInAChat)
{
    auto responder = startResponder({"--open", R"({"ok": true})", "--run", R"({"ok": true})"});
    const auto arguments = JSONValue::object({{"id", "timer"}, {"close_chat", true}});
    EXPECT_EQ(call("open_widget", arguments, true), text("Opened Tea Timer on the island.", false));
    EXPECT_EQ(call("open_widget", arguments, false), text("Opened Tea Timer on the island.", false));
    EXPECT_EQ(call("run_widget_command", JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", JSONValue::object({{"minutes", "4"}})}, {"close_chat", false}, {"stay", nullptr}}), true)["isError"]->boolean(), false);
    const auto seen = requestsSeen(*responder);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(*seen[0]["userInfo"], JSONValue::object({{"id", "timer"}, {"closeChat", "true"}, {"from", "chat-7"}, {"reply", *(*seen[0]["userInfo"])["reply"]}}));
    EXPECT_EQ((*seen[1]["userInfo"])["closeChat"], nullptr);
    EXPECT_EQ((*seen[1]["userInfo"])["from"], nullptr);
    EXPECT_EQ((*seen[2]["userInfo"])["closeChat"], nullptr);
    EXPECT_EQ((*seen[2]["userInfo"])["stay"], nullptr) << "only a boolean stay is passed on";
}

TEST_F(WidgetToolsTest, RefusesOptionsOfTheWrongType)
{
    auto responder = startResponder();
    const fs::path timer = m_temp / "data" / "Tessellon" / "widgets" / "timer";
    struct Case {
        const char* tool;
        JSONValue arguments;
        const char* text;
    };
    const Case cases[] = {
        {"run_widget_command", JSONValue::object({{"id", "timer"}, {"command", "start"}, {"stay", "true"}}), "stay should be true or false."},
        {"run_widget_command", JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", "minutes=3"}}), "inputs should be an object."},
        {"open_widget", JSONValue::object({{"id", "timer"}, {"close_chat", "yes"}}), "close_chat should be true or false."},
        {"check_widget", JSONValue::object({{"folder", 42}}), "folder should be a string."},
        {"preview_widget", JSONValue::object({{"folder", timer.string()}, {"state", JSONValue::array({"idle"})}}), "state should be a string."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.tool, c.arguments, true), text(c.text, true)) << c.tool << " " << *c.arguments.write();
    EXPECT_TRUE(requestsSeen(*responder).empty()) << "nothing is asked of the application";
}

TEST_F(WidgetToolsTest, AFailedFileStepIsToldWithoutPaths)
{
    const fs::path widgets = m_temp / "data" / "Tessellon" / "widgets";
    fs::remove_all(widgets);
    m_temp.write("data/Tessellon/widgets", "not a folder");
    const auto result = call("create_widget", JSONValue::object({{"name", "Flight Status"}}));
    EXPECT_EQ(result["isError"]->boolean(), true);
    const std::string said = *(*result["content"]->array())[0]["text"]->string();
    EXPECT_EQ(said.rfind("Couldn't create the widget folder: ", 0), 0u) << said;
    EXPECT_EQ(said.find(m_temp.path().string()), std::string::npos) << said;
}

TEST_F(WidgetToolsTest, CreateWidgetMakesTheDataFolderPrivate)
{
    // As a tool server that runs before the application ever did finds it.
    fs::remove_all(m_temp / "data");
    ASSERT_EQ(call("create_widget", JSONValue::object({{"name", "Flight Status"}}))["isError"]->boolean(), false);
    EXPECT_EQ(fs::status(m_temp / "data" / "Tessellon").permissions(), fs::perms::owner_all);
}

TEST_F(WidgetToolsTest, AnUnreachableBusIsSaidSo)
{
    // Agent hosts that filter the environment start the server without the bus and runtime variables.
    for (const char* tool : {"open_widget", "run_widget_command"}) {
        const auto request = JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", tool},
                           {"arguments", JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", JSONValue::object({{"minutes", 3}})}})}})}});
        auto env = environment();
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (m_temp / "no-bus").string());
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--widgets"}, *request.write() + "\n", env);
        const auto reply = JSONValue::parse(result.out);
        ASSERT_TRUE(reply) << tool;
        EXPECT_EQ(*(*reply)["result"], text("Can't reach Tessellon: this tool server can't connect to the D-Bus session bus. Start it "
                                            "with DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR in its environment.", true)) << tool;
    }
}

TEST_F(WidgetToolsTest, NoApplicationMeansNoAnswerAfterTheWait)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call("open_widget", JSONValue::object({{"id", "timer"}})), text("No answer from Tessellon; is it running?", true));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The tool server's own wait, not the bus's default of 25 s; the rest is starting the server,
    // which under a sanitizer on a busy machine takes seconds.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(10000));
    EXPECT_EQ(filesInRuntimeFolder(), 0u);
}

TEST_F(WidgetToolsTest, ShowWidgetPostsTheCardToTheChat)
{
    auto responder = startResponder();
    const auto blocks = JSONValue::array({JSONValue::object({{"text", "3 PRs need review"}, {"style", "title"}}),
        JSONValue::object({{"row", JSONValue::array({JSONValue::object({{"button", JSONValue::object({{"label", "Approve"},
            {"do", JSONValue::array({JSONValue::object({{"reply", "Approve all"}})})}})}}), "spacer"})}})});
    EXPECT_EQ(call("show_widget", JSONValue::object({{"blocks", blocks}}), true, ""),
        text("Shown under your reply until the user's next message.", false));
    EXPECT_EQ(call("show_widget", JSONValue::object({{"blocks", blocks}}), false, ""),
        text("show_widget only works in a chat on the island.", true));
    const auto needsBlocks = text("show_widget needs `blocks`: a list of card blocks, as in this tool's description.", true);
    EXPECT_EQ(call("show_widget", JSONValue::object({{"blocks", JSONValue::array({})}}), true, ""), needsBlocks);
    EXPECT_EQ(call("show_widget", JSONValue::object({{"blocks", JSONValue::object({})}}), true, ""), needsBlocks);
    const auto refused = call("show_widget",
        JSONValue::object({{"blocks", JSONValue::array({JSONValue::object({{"button", JSONValue::object({{"label", "Go"},
            {"do", JSONValue::array({JSONValue::object({{"run", "x.sh"}})})}})}})})}}), true, "");
    EXPECT_EQ(refused["isError"]->boolean(), true);

    const auto seen = requestsSeen(*responder);
    ASSERT_EQ(seen.size(), 1u) << "only the accepted card is posted";
    EXPECT_EQ(*seen[0]["name"], JSONValue("sh.tessellon.app.showPanel"));
    const JSONValue& info = *seen[0]["userInfo"];
    EXPECT_EQ(*info["from"], JSONValue("chat-7"));
    EXPECT_EQ(info["reply"], nullptr) << "nothing waits for a card";
    EXPECT_EQ(*JSONValue::parse(*info["panel"]->string()), JSONValue::object({{"blocks", blocks}, {"data", JSONValue::object({})}}));
}

TEST_F(WidgetToolsTest, ShowWidgetIsOnlyServedInChats)
{
    const auto request = JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
        {"params", JSONValue::object({{"name", "show_widget"}, {"arguments", JSONValue::object({})}})}});
    const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--widgets"}, *request.write() + "\n", environment(true));
    EXPECT_EQ(result.out, R"({"error":{"code":-32602,"message":"Unknown tool: show_widget"},"id":1,"jsonrpc":"2.0"})" "\n");
}

TEST_F(WidgetToolsTest, ListWidgetsDescribesTheSwitchedOnOnes)
{
    const auto listed = call("list_widgets", JSONValue::object({}));
    ASSERT_EQ(listed["isError"]->boolean(), false);
    const std::string& description = *(*(*listed["content"]->array())[0]["text"]).string();
    EXPECT_NE(description.find("Tea Timer"), std::string::npos);
    EXPECT_EQ(description.find("Switched Off"), std::string::npos);
    fs::remove_all(m_temp / "data" / "Tessellon" / "widgets");
    EXPECT_EQ(call("list_widgets", JSONValue::object({})), text("No widgets installed.", false));
}

TEST_F(WidgetToolsTest, CreateWidgetMakesAStarterThatChecks)
{
    const fs::path folder = m_temp / "data" / "Tessellon" / "widgets" / "flight-status";
    EXPECT_EQ(call("create_widget", JSONValue::object({{"name", "Flight Status"}})),
        text("Created \"flight-status\" at " + folder.string()
                + ". Read widget_docs, then write widget.json (keep the id \"flight-status\") and any scripts there, and run "
                  "check_widget with folder \""
                + folder.string() + "\" after each change. Tessellon loads it as it changes.",
            false));
    EXPECT_EQ(call("check_widget", JSONValue::object({{"folder", folder.string()}}))["isError"]->boolean(), false);
    const auto second = call("create_widget", JSONValue::object({{"name", "Flight Status"}}));
    EXPECT_NE(second["content"]->write()->find("flight-status-2"), std::string::npos);
    for (const JSONValue& name : {JSONValue(""), JSONValue(3), JSONValue()})
        EXPECT_EQ(call("create_widget", JSONValue::object({{"name", name}})), text("create_widget needs a name.", true));
}

TEST_F(WidgetToolsTest, CheckWidgetReportsTheFolder)
{
    const fs::path timer = m_temp / "data" / "Tessellon" / "widgets" / "timer";
    const auto valid = call("check_widget", JSONValue::object({{"folder", timer.string()}}));
    EXPECT_EQ(valid["isError"]->boolean(), false);
    EXPECT_EQ(*(*valid["content"]->array())[0]["text"], JSONValue("widget.json is valid: \"timer\" (Tea Timer), states idle, running."));
    m_temp.write("broken/widget.json", R"({"id": "b", "initial": "nowhere", "states": {"a": {}}})");
    const auto broken = call("check_widget", JSONValue::object({{"folder", (m_temp / "broken").string()}}));
    EXPECT_EQ(broken["isError"]->boolean(), true);
    EXPECT_EQ((*(*broken["content"]->array())[0]["text"]).string()->rfind("widget.json has a problem: ", 0), 0u);
    const auto missing = call("check_widget", JSONValue::object({{"folder", (m_temp / "nothing").string()}}));
    EXPECT_EQ(missing, text("no widget.json in " + (m_temp / "nothing").string(), true));
}

TEST_F(WidgetToolsTest, PreviewWidgetReturnsThePicture)
{
    const std::string folder = (m_temp / "data" / "Tessellon" / "widgets" / "timer").string();
    {
        auto responder = startResponder({"--preview", R"({"png": "iVBORw0KGgo="})"});
        const auto picture = call("preview_widget", JSONValue::object({{"folder", folder}}));
        EXPECT_EQ(picture, JSONValue::object({{"content", JSONValue::array({
            JSONValue::object({{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}}),
            JSONValue::object({{"type", "text"}, {"text", "timer at state idle, on the island with its preview data."}})})},
            {"isError", false}}));
        const auto seen = requestsSeen(*responder);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(*(*seen[0]["userInfo"])["state"], JSONValue("idle"));
    }
    struct Case {
        const char* reply;
        JSONValue result;
    };
    const Case cases[] = {
        {R"({})", text("no picture", true)},
        {R"({"png": "not base64!", "message": "capture failed"})", text("capture failed", true)},
        {R"({"png": 7})", text("no picture", true)},
    };
    for (const auto& c : cases) {
        auto responder = startResponder({"--preview", c.reply});
        EXPECT_EQ(call("preview_widget", JSONValue::object({{"folder", folder}, {"state", "running"}})), c.result) << c.reply;
    }
    EXPECT_EQ(call("preview_widget", JSONValue::object({{"folder", (m_temp / "nothing").string()}})),
        text("no widget.json in " + (m_temp / "nothing").string(), true));
}

TEST_F(WidgetToolsTest, WidgetDocsGivesTheShippedGuide)
{
    EXPECT_EQ(call("widget_docs", JSONValue::object({})), text("# Guide\n", false));
    fs::remove(m_temp / "shipped" / "GUIDE.md");
    EXPECT_EQ(call("widget_docs", JSONValue::object({})), text("widget guide not found", true));
}

} // namespace

// SPDX-License-Identifier: MIT
// The application's side of the tool server's requests, driven by the real tool server over a
// session bus of the test's own.
#include "ControllerSetup.h"

#include "Platform/DBus/DBusNotifications.h"
#include "Platform/ReplyFiles.h"
#include "Support/ChildProcess.h"
#include "Tessellon/Widgets/Controller/ToolRequests.h"
#include "Support/EventWait.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>

#include <cstdlib>
#include <future>

namespace tessellon::widgets::testing {
namespace {

namespace fs = std::filesystem;
using core::JSONValue;
using platform::Notifications;
using tessellon::testing::BackgroundProcess;

const std::string timerJSON = R"({"id": "timer", "name": "Tea Timer", "initial": "idle",
    "commands": {"start": {"inputs": {"minutes": {"type": "number"}}, "do": [{"go": "running"}]}},
    "preview": {"data": {"left": "4:00"}},
    "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}, "running": {"compact": {"leading": {"text": "{{left | on}}"}}}}})";
const std::string chatJSON = R"({"id": "chat", "name": "Chat", "initial": "main",
    "states": {"main": {"task": true, "compact": {"leading": {"text": "chat"}}}}})";

QByteArray tinyPNG()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Notifications::UserInfo userInfo(const Pairs& pairs)
{
    Notifications::UserInfo info;
    for (const auto& [key, value] : pairs)
        info.insert(QString::fromStdString(key), QString::fromStdString(value));
    return info;
}

void pingBus(const QDBusConnection& bus)
{
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

class ToolRequestsTest : public ControllerSetup {
protected:
    void SetUp() override
    {
        if (!fs::exists("/usr/bin/dbus-daemon"))
            GTEST_FAIL() << "needs /usr/bin/dbus-daemon, which is not installed (scripts/install-deps installs it)";
        m_daemon = std::make_unique<BackgroundProcess>(std::vector<std::string>{"/usr/bin/dbus-daemon",
            "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"});
        const auto address = m_daemon->readLine();
        ASSERT_TRUE(address) << "dbus-daemon did not start";
        m_address = *address;
        fs::create_directories(home / "runtime");
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        const auto folder = platform::privateRuntimeFolder();
        ASSERT_TRUE(folder);
        replies = *folder;

        userWidget("timer", timerJSON);
        userWidget("chat", chatJSON);
        make();
        ASSERT_EQ(runtime().widgets().size(), 2u);

        const QString name = QString::fromStdString("app-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromStdString(m_address), name));
        ASSERT_TRUE(m_bus->isConnected());
        notifications = std::make_unique<platform::DBusNotifications>(*m_bus);
        requests = std::make_unique<ToolRequests>(*controller, *notifications);
        requests->previewWait = std::chrono::milliseconds(50);
        requests->captureIsland = [this] {
            ++captures;
            return picture;
        };
        requests->start();
        pingBus(*m_bus);
    }
    void TearDown() override
    {
        requests.reset();
        notifications.reset();
        m_posting.reset();
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_bus->name());
        if (m_poster)
            QDBusConnection::disconnectFromBus(m_poster->name());
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::vector<std::string> environment(const std::string& conversation) const
    {
        std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + m_address, "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string()};
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            env.push_back(std::string("XDG_DATA_HOME=") + data);
        if (!conversation.empty())
            env.push_back("TESSELLON_CONVERSATION=" + conversation);
        return env;
    }

    // Calls one tool of the real tool server while this process answers its requests.
    JSONValue call(const std::string& tool, const JSONValue& arguments, const std::string& conversation = "", const char* mode = "--widgets")
    {
        const auto request = JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", tool}, {"arguments", arguments}})}});
        std::vector<std::string> argv{TESSELLON_EXECUTABLE, "mcp"};
        if (*mode)
            argv.push_back(mode);
        auto running = std::async(std::launch::async, [argv, line = *request.write() + "\n", env = environment(conversation)] {
            return tessellon::testing::runProcess(argv, line, env);
        });
        (void)tessellon::testing::waitForEvents(
            [&] { return running.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60000);
        const auto result = running.get();
        EXPECT_EQ(result.err, "");
        const auto reply = JSONValue::parse(result.out);
        EXPECT_TRUE(reply && (*reply)["result"]) << "exit " << result.exitCode << ": " << result.out;
        if (!reply || !(*reply)["result"])
            return JSONValue();
        return *(*reply)["result"];
    }

    static JSONValue text(const std::string& words, bool isError)
    {
        return JSONValue::object({{"content", JSONValue::array({JSONValue::object({{"type", "text"}, {"text", words}})})},
            {"isError", isError}});
    }

    // Posts a request as another process of this user would, straight onto the bus.
    void post(const std::string& request, const Notifications::UserInfo& userInfo)
    {
        if (!m_poster) {
            m_poster = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromStdString(m_address), QStringLiteral("poster")));
            m_posting = std::make_unique<platform::DBusNotifications>(*m_poster);
        }
        ASSERT_TRUE(m_posting->post(QString::fromStdString("sh.tessellon.app." + request), userInfo));
    }

    // A fresh reply path of the kind the tool server makes.
    std::string replyPath(const std::string& request) const { return (replies / platform::ReplyFiles::newName(request)).string(); }

    // Waits for the reply file, reads and removes it.
    std::optional<JSONValue> awaitReply(const std::string& path, int milliseconds = 3000)
    {
        QCoreApplication::processEvents();
        if (!tessellon::testing::waitForEvents([&] { return fs::exists(path); }, milliseconds))
            return std::nullopt;
        auto reply = JSONValue::parse(readText(path));
        fs::remove(path);
        return reply;
    }

    // Every request posted before has been handled once a later one from the same sender is
    // answered; this one changes nothing.
    void drain()
    {
        const auto path = replyPath("runCommand");
        post("runCommand", userInfo({{"id", "nothing-here"}, {"command", "x"}, {"reply", path}}));
        ASSERT_TRUE(awaitReply(path)) << "the application did not answer";
    }

    std::string previewID() const { return controller->previewID().value_or("<none>"); }

    fs::path replies;
    std::unique_ptr<platform::DBusNotifications> notifications;
    std::unique_ptr<ToolRequests> requests;
    std::optional<QByteArray> picture = tinyPNG();
    int captures = 0;

private:
    std::unique_ptr<BackgroundProcess> m_daemon;
    std::string m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QDBusConnection> m_poster;
    std::unique_ptr<platform::DBusNotifications> m_posting;
};

TEST_F(ToolRequestsTest, RunWidgetCommandRunsWithTheCheckedInputs)
{
    const auto result = call("run_widget_command",
        JSONValue::object({{"id", "timer"}, {"command", "start"}, {"inputs", JSONValue::object({{"minutes", 3}})}, {"stay", true}}));
    EXPECT_EQ(result, text("start ran; Tea Timer is showing at state running until the user closes it.", false)) << *result.write();
    EXPECT_EQ(shown(), "timer.running");
    const auto input = runtime().data().find("input");
    ASSERT_NE(input, runtime().data().end());
    EXPECT_EQ(*input->second.write(), R"({"minutes":3})");
}

TEST_F(ToolRequestsTest, OpenWidgetShowsItAndEndsTheChatOnlyWhenAskedByAnotherWidget)
{
    struct Case {
        const char* name;
        const char* conversation; // the chat the tool server serves; empty: none
        const char* opened;
        bool closeChat;
        const char* shown;
        std::vector<std::string> paused;
    };
    const std::vector<Case> cases{
        {"chat ended", "chat", "timer", true, "timer.idle", {}},
        {"chat kept without close_chat", "chat", "timer", false, "timer.idle", {"chat.main"}},
        {"chat opening itself", "chat", "chat", true, "chat.main", {}},
        {"outside a chat", "", "timer", true, "timer.idle", {"chat.main"}},
    };
    for (const auto& c : cases) {
        runtime().hide();
        runtime().endTask("timer");
        ASSERT_TRUE(runtime().open("chat"));
        ASSERT_EQ(shown(), "chat.main");
        const int takes = panel.keyboardTakes;
        const auto result = call("open_widget", JSONValue::object({{"id", c.opened}, {"close_chat", c.closeChat}}), c.conversation);
        const std::string name = std::string(c.opened) == "timer" ? "Tea Timer" : "Chat";
        EXPECT_EQ(result, text("Opened " + name + " on the island.", false)) << c.name;
        EXPECT_EQ(shown(), c.shown) << c.name;
        EXPECT_EQ(pausedIDs(), c.paused) << c.name;
        EXPECT_EQ(panel.keyboardTakes, takes + 1) << c.name;
    }
}

TEST_F(ToolRequestsTest, PreviewWidgetAnswersWithThePictureOfThePreviewOnly)
{
    const std::string folder = (core::DataPaths::widgets() / "timer").string();
    const auto result = call("preview_widget", JSONValue::object({{"folder", folder}, {"state", "running"}}));
    const JSONValue expected = JSONValue::object({{"content",
        JSONValue::array({JSONValue::object({{"type", "image"}, {"data", picture->toBase64().toStdString()}, {"mimeType", "image/png"}}),
            JSONValue::object({{"type", "text"}, {"text", "timer at state running, on the island with its preview data."}})})},
        {"isError", false}});
    EXPECT_EQ(result, expected);
    EXPECT_EQ(shown(), "timer.running");
    EXPECT_TRUE(runtime().previewing());
    EXPECT_EQ(previewID(), "timer");

    // No picture to be had: the agent hears so instead of getting a stale or empty one.
    picture.reset();
    EXPECT_EQ(call("preview_widget", JSONValue::object({{"folder", folder}})), text("Couldn't take a picture of the island.", true));
    EXPECT_EQ(shown(), "timer.idle");
}

TEST_F(ToolRequestsTest, ShowWidgetDeliversThePanelIntoTheChat)
{
    ASSERT_TRUE(runtime().open("chat"));
    const auto blocks = JSONValue::array({JSONValue::object({{"text", "3 PRs need review"}})});
    // The chat's own tool server, as its agent runs it.
    const auto result = call("show_widget", JSONValue::object({{"blocks", blocks}}), "chat", "");
    EXPECT_EQ(result, text("Shown under your reply until the user's next message.", false)) << *result.write();
    drain();
    const auto panelData = runtime().data().find("panel");
    ASSERT_NE(panelData, runtime().data().end());
    EXPECT_EQ(*panelData->second.write(), R"({"blocks":[{"text":"3 PRs need review"}],"data":{}})");
    EXPECT_EQ(shown(), "chat.main");
}

TEST_F(ToolRequestsTest, HostileRequestsChangeNothing)
{
    ASSERT_TRUE(runtime().open("chat"));
    runtime().deliver("chat", {{"note", JSONValue("kept")}}, std::nullopt);
    const auto before = *JSONValue(runtime().data()).write();
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string foreign = (elsewhere / platform::ReplyFiles::newName("openWidget")).string();
    const std::string misnamed = (replies / "notes.json").string();
    const std::string chatClosing = "true";

    struct Case {
        const char* name;
        const char* request;
        Pairs info;
        std::optional<std::string> answer; // the reply's JSON; none: no reply is written
    };
    const std::vector<Case> cases{
        {"input of the wrong type", "runCommand", {{"id", "timer"}, {"command", "start"}, {"inputs", R"({"minutes": "soon"})"}}, "bad"},
        {"undeclared input", "runCommand", {{"id", "timer"}, {"command", "start"}, {"inputs", R"({"seconds": 3})"}}, "bad"},
        {"unknown command", "runCommand", {{"id", "timer"}, {"command", "stop"}}, "bad"},
        {"unknown widget to run", "runCommand", {{"id", "ghost"}, {"command", "start"}}, R"({"message":"ghost has no command start","ok":false})"},
        {"unknown widget to open", "openWidget", {{"id", "ghost"}, {"closeChat", chatClosing}, {"from", "chat"}},
            R"({"message":"No widget called ghost is loaded in Tessellon; run check_widget on its folder.","ok":false})"},
        {"missing state to open", "openWidget", {{"id", "timer"}, {"state", "boiling"}, {"closeChat", chatClosing}, {"from", "chat"}},
            R"({"message":"timer has no state boiling.","ok":false})"},
        {"unknown widget to preview", "previewWidget", {{"id", "ghost"}},
            R"({"message":"No widget called ghost is loaded in Tessellon; run check_widget on its folder."})"},
        {"missing state to preview", "previewWidget", {{"id", "timer"}, {"state", "boiling"}}, R"({"message":"timer has no state boiling."})"},
        {"reply outside the private folder", "openWidget", {{"id", "timer"}, {"closeChat", chatClosing}, {"from", "chat"}, {"reply", foreign}}, std::nullopt},
        {"reply of another name", "runCommand", {{"id", "timer"}, {"command", "start"}, {"reply", misnamed}}, std::nullopt},
        {"relative reply path", "previewWidget", {{"id", "timer"}, {"reply", platform::ReplyFiles::newName("previewWidget")}}, std::nullopt},
        {"no reply to a command", "runCommand", {{"id", "timer"}, {"command", "start"}, {"inputs", R"({"minutes": 1})"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto info = c.info;
        std::string path;
        if (c.answer) {
            path = replyPath(c.request);
            info.emplace_back("reply", path);
        }
        post(c.request, userInfo(info));
        if (c.answer) {
            const auto reply = awaitReply(path);
            ASSERT_TRUE(reply) << c.name;
            if (*c.answer == "bad") {
                EXPECT_EQ((*reply)["ok"]->boolean(), false) << c.name;
                ASSERT_TRUE((*reply)["message"] && (*reply)["message"]->string()) << c.name;
                EXPECT_FALSE((*reply)["message"]->string()->empty()) << c.name;
            } else {
                EXPECT_EQ(*reply->write(), *c.answer) << c.name;
            }
        } else {
            drain();
        }
        EXPECT_EQ(shown(), "chat.main") << c.name;
        EXPECT_EQ(pausedIDs(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(*JSONValue(runtime().data()).write(), before) << c.name;
        EXPECT_EQ(previewID(), "<none>") << c.name;
        EXPECT_FALSE(fs::exists(foreign)) << c.name;
        EXPECT_FALSE(fs::exists(misnamed)) << c.name;
    }
    EXPECT_EQ(captures, 0);
}

TEST_F(ToolRequestsTest, APreviewReplacedBeforeItsPictureIsNotPassedOff)
{
    requests->previewWait = std::chrono::milliseconds(300);
    const auto path = replyPath("previewWidget");
    post("previewWidget", userInfo({{"id", "timer"}, {"reply", path}}));
    (void)tessellon::testing::waitForEvents([&] { return shown() == "timer.idle"; }, 3000);
    ASSERT_EQ(shown(), "timer.idle");
    ASSERT_TRUE(runtime().open("chat"));
    const auto reply = awaitReply(path);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply->write(), R"({"message":"timer left the island before its picture was taken."})");
    EXPECT_EQ(captures, 0);
}

} // namespace
} // namespace tessellon::widgets::testing

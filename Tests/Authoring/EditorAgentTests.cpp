// SPDX-License-Identifier: MIT
#include "EditorSetup.h"

#include "Platform/Linux/InotifyFolderWatcher.h"
#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/EditorChats.h"
#include "Tessellon/App/Authoring/MessageField.h"
#include "Tessellon/App/Icons/IconPicker.h"
#include "Tessellon/Widgets/Runtime/PlatformServices.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tessellon::app {
namespace {

using testing::EditorSetup;

std::string timerLine(const std::string& text)
{
    return R"({"id": "timer", "name": "Timer", "initial": "idle", "states": {"idle": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": ")"
        + text + R"("}}}, "running": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "on"}}}}})";
}

// Nanoseconds since the epoch, on the clock file times use.
std::int64_t wallNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t modified(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The editor with the stand-in agent of the protocol peers working in the widget's folder, and the
// runtime following the widget folders through inotify, as the application does.
class EditorAgent : public EditorSetup {
protected:
    void SetUp() override
    {
        try {
            tessellon::testing::installedPeers();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "the protocol peers are not installed: " << error.what();
        }
        machine.installAgent("gemini", "");
        agents = std::make_unique<tessellon::testing::SettingsUnderTest>(machine);
        agents->detect();
        agents->settings.setSelectedID("gemini");
        ASSERT_TRUE(agents->settings.selected());
        userWidget("timer", timerLine("25:00"));
        // Timers and the folder watch's reads on the application's own scheduler.
        make(std::make_unique<widgets::QtScheduler>());
        widgets::PlatformParts parts;
        parts.makeFolderWatcher = [] { return std::make_unique<platform::InotifyFolderWatcher>(); };
        runtime().setServices(widgets::platformServices(std::move(parts)));
        runtime().reloadIfChanged(true);
    }

    // Sends one line to the agent and waits for its turn to end.
    void ask(const std::string& line)
    {
        chat->send(line);
        ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }, 60000)) << line;
    }

    // Waits until the stage has painted after `changed` held; the nanoseconds of that paint.
    std::int64_t paintedAfter(WidgetEditor& editor, const std::function<bool()>& changed)
    {
        struct Painted : QObject {
            std::int64_t at = 0;
            bool armed = false;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (armed && event->type() == QEvent::Paint && !at)
                    at = wallNow();
                return false;
            }
        } painted;
        editor.stage()->installEventFilter(&painted);
        const bool seen = waitUntil([&] {
            if (!painted.armed && changed())
                painted.armed = true;
            return painted.at != 0;
        }, 10000);
        editor.stage()->removeEventFilter(&painted);
        return seen ? painted.at : 0;
    }
};

TEST_F(EditorAgent, ThePreviewFollowsTheAgentsEditsThroughABrokenFile)
{
    WidgetEditor& editor = open("timer");
    ASSERT_NE(editor.preview().content(), nullptr);
    const IslandContent first = *editor.preview().content();

    ask("write-widget " + timerLine("10:00"));
    ASSERT_TRUE(waitUntil([&] { return editor.preview().content() && *editor.preview().content() != first; }));
    const IslandContent good = *editor.preview().content();
    EXPECT_EQ(good, *runtime().previewContent("timer", "idle"));

    ask(R"(write-widget {"id": "timer", "initial": "idle", "states": {)");
    ASSERT_TRUE(waitUntil([&] { return editor.loadErrorLabel()->isVisible(); }));
    ASSERT_NE(editor.preview().content(), nullptr);
    EXPECT_EQ(*editor.preview().content(), good);

    ask("write-widget " + timerLine("05:00"));
    ASSERT_TRUE(waitUntil([&] { return !editor.loadErrorLabel()->isVisible(); }));
    settle();
    EXPECT_NE(*editor.preview().content(), good);
    EXPECT_EQ(*editor.preview().content(), *runtime().previewContent("timer", "idle"));
    // The agent worked in the user's own folder of the widget.
    EXPECT_EQ(loaded("timer")->name, std::optional<std::string>("Timer"));
}

TEST_F(EditorAgent, FiguresUpdateTimeAndLongestStall)
{
    WidgetEditor& editor = open("timer");
    ask("hello");
    const auto file = core::DataPaths::widgets() / "timer/widget.json";

    // From the write of widget.json to the painted frame of the preview.
    std::vector<double> updates;
    for (int i = 0; i < 5; ++i) {
        const IslandContent before = *editor.preview().content();
        chat->send("write-widget " + timerLine(std::to_string(40 + i) + ":00"));
        const std::int64_t painted = paintedAfter(editor, [&] { return *editor.preview().content() != before; });
        ASSERT_NE(painted, 0) << i;
        updates.push_back(double(painted - modified(file)) / 1e6);
        ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }, 60000));
    }
    std::sort(updates.begin(), updates.end());

    // The longest gap between turns of the event loop while the agent streams 100 chunks, first
    // without edits (the chat alone), then with an edit of widget.json at each.
    const auto longestStall = [&](const std::string& line) {
        std::int64_t last = wallNow();
        std::int64_t longest = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
            const std::int64_t now = wallNow();
            longest = std::max(longest, now - last);
            last = now;
        });
        chat->reset();
        chat->send(line);
        last = wallNow();
        ticks.start();
        EXPECT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }, 60000));
        settle(300);
        return double(longest) / 1e6;
    };
    const double chatAlone = longestStall("stream-text 100");
    const int before = editor.previewUpdates();
    const double withEdits = longestStall("stream-edits 100 " + timerLine("@:00"));
    const int followed = editor.previewUpdates() - before;

    std::printf("[ figure ] preview update after a write of widget.json: median %.1f ms, worst %.1f ms (of %zu, "
                "folder-watch latency %lld ms included)\n",
        updates[updates.size() / 2], updates.back(), updates.size(),
        static_cast<long long>(platform::InotifyFolderWatcher::defaultLatency.count()));
    std::printf("[ figure ] longest GUI-thread stall while the agent streamed 100 edits: %.1f ms (%d preview updates); "
                "the same stream without edits: %.1f ms\n",
        withEdits, followed, chatAlone);
    EXPECT_GT(followed, 0);
    EXPECT_EQ(*editor.preview().content(), *runtime().previewContent("timer", "idle"));
}

// The user sends from a page whose transcript is empty and types on while the agent works: the
// keys go nowhere, and the message field has the keyboard again once the agent is done.
TEST_F(EditorAgent, KeysTypedWhileTheAgentWorksChangeNothingAndTheFieldKeepsTheKeyboard)
{
    WidgetEditor& editor = open("timer");
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    const std::string stored = storedText("timer");
    QWidget* field = editor.chatCard()->field()->editor();
    field->setFocus();
    ASSERT_TRUE(chat->conversation().messages.empty());

    // Typed as the user types: into whatever has the keyboard, the event loop turning between keys.
    const auto typeOn = [](const QString& text) {
        for (const QChar key : text) {
            QTest::keyClick(static_cast<QWidget*>(nullptr), key.toLatin1());
            settle(5);
        }
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    };
    typeOn(QStringLiteral("stream-text 40"));
    ASSERT_TRUE(chat->conversation().isWorking());
    typeOn(QStringLiteral("Oops"));
    EXPECT_TRUE(chat->conversation().isWorking());
    EXPECT_FALSE(editor.nameField()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }, 60000));
    settle();

    EXPECT_EQ(storedText("timer"), stored);
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Timer"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(chat->conversation().messages.size(), 2u);
    EXPECT_TRUE(editor.chatCard()->draft().value().isEmpty());
}

// A page opened before detection ends (a launch straight into the editor) gets its agent then.
TEST_F(EditorAgent, APageOpenedWhileAgentsAreDetectedOffersTheChatOnceTheyAre)
{
    agents = std::make_unique<tessellon::testing::SettingsUnderTest>(machine);
    agents->settings.detect();
    ASSERT_TRUE(agents->settings.detecting());
    ASSERT_FALSE(agents->settings.selected());
    chat.reset();
    WidgetEditor& editor = open("timer");
    ASSERT_TRUE(waitUntil([&] { return !agents->settings.detecting(); }));
    settle();
    EXPECT_FALSE(editor.chatCard()->connectCard()->isVisible());
    EXPECT_TRUE(editor.chatCard()->chatPane()->isVisible());
    EXPECT_EQ(editor.chatCard()->title()->text(), QStringLiteral("Edit with Gemini CLI"));
}

// What the agent said last, and every prompt it was sent.
std::string lastReply(const WidgetChat& chat)
{
    const auto& messages = chat.conversation().messages;
    return messages.empty() ? std::string() : messages.back().text;
}

TEST_F(EditorAgent, AnImportedWidgetsChatDistrustsItsFilesAndRefusesPermissionsUntilTheUserEditsIt)
{
    EditorChats chats(*controller, agents->settings, defaults);
    struct Case {
        const char* name;
        bool imported;
        const char* answer;
        bool warned;
    };
    const Case cases[] = {
        {"imported", true, "selected no", true},
        {"own", false, "selected once", false},
    };
    for (const Case& c : cases) {
        widgets::SharedWidgets::setImported(defaults, "timer", c.imported);
        WidgetChat& made = chats.chat("timer");
        EXPECT_EQ(made.approvesPermissions(), !c.imported) << c.name;
        EXPECT_EQ(made.context().find(WidgetChat::untrustedClause()) != std::string::npos, c.warned) << c.name;
        made.send("permission");
        ASSERT_TRUE(waitUntil([&] { return !made.conversation().isWorking(); }, 60000)) << c.name;
        EXPECT_EQ(lastReply(made), c.answer) << c.name;
    }

    // A hand edit in the editor makes the widget the user's: its next chat trusts it.
    widgets::SharedWidgets::setImported(defaults, "timer", true);
    ASSERT_FALSE(chats.chat("timer").approvesPermissions());
    chat.reset();
    WidgetEditor& editor = open("timer");
    editor.form().setName(QStringLiteral("My Timer"));
    editor.saveName();
    EXPECT_FALSE(widgets::SharedWidgets::isImported(defaults, "timer"));
    EXPECT_TRUE(chats.chat("timer").approvesPermissions());

    // So does a new icon.
    widgets::SharedWidgets::setImported(defaults, "timer", true);
    auto* picker = editor.findChild<IconPicker*>();
    ASSERT_NE(picker, nullptr);
    picker->remove();
    EXPECT_FALSE(widgets::SharedWidgets::isImported(defaults, "timer"));
}

} // namespace
} // namespace tessellon::app

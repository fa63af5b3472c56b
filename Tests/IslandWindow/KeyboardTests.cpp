// SPDX-License-Identifier: MIT
// The island's keys on a real X server, with a terminal in front that records every byte it gets:
// a key the island acts on acts once and never reaches the terminal; every other key does.
#include "WindowFixture.h"
#include "Support/TestSeed.h"

#include "Platform/ConfirmedAnnouncer.h"
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/DBus/SessionBusPoster.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Recorder/ActivityRecording.h"
#include "TessellonCore/EventStore.h"
#include "Support/ChildProcess.h"
#include "Support/ShortcutSetup.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tessellon::widgets::testing {
namespace {

using tessellon::testing::XSession;

// Each bound key adds its letter to "hits": what a key did shows there, once per press.
std::string hit(const char* key, const char* letter)
{
    return std::string(R"({"key": ")") + key + R"(", "label": "Hit", "do": [{"set": {"hits": "{{ hits | }})" + letter + R"("}}]})";
}

class KeyboardTest : public WindowTest {
protected:
    void TearDown() override
    {
        keys.reset();
        controller.reset();
        if (terminal > 0) {
            ::kill(terminal, SIGTERM);
            ::waitpid(terminal, nullptr, 0);
        }
        WindowTest::TearDown();
    }

    // The island with the widgets written to `shipped`, the recording terminal in front, the key tap.
    void start()
    {
        startTerminal();
        startIsland();
        // Everything typed before this reached the terminal: it records.
        typeAway("a");
    }
    // The recording terminal, in front.
    void startTerminal()
    {
        received = shipped / "received";
        terminal = tessellon::testing::spawnProcess(
            {QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString(), "-T", "RecordingTerminal", "-geometry",
             "80x20+200+600", "-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\"", received.string()},
            {}, -1, -1, -1);
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(received); }, 20000)) << "the terminal did not start";
        activateTerminal();
    }
    void activateTerminal()
    {
        const auto front = XSession::instance().read({"xdotool", "search", "--sync", "--name", "RecordingTerminal"});
        ASSERT_FALSE(front.empty());
        XSession::instance().run({"xdotool", "windowactivate", "--sync", front});
    }
    // The island and its controller with the widgets written to `shipped`, and the key tap.
    void startIsland()
    {
        makeWindow();
        defaults->setString(QStringLiteral("fallbackWidget"), QString());
        controller = std::make_unique<WidgetController>(*window, *defaults, shipped.path(), nullptr, WidgetController::Log{}, nullptr);
        controller->start({});
        ASSERT_TRUE(controller->runtime().errors().empty()) << controller->runtime().errors().front();
        keys = std::make_unique<tessellon::testing::AttachedKeyTap>(*controller);
        ASSERT_TRUE(keys->attach());
    }

    std::string got() const { return tessellon::testing::readFile(received); }
    // Waits for `done` without turning the event loop: the main thread stays held meanwhile.
    static bool waitHeld(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits until the terminal has received `bytes` in all; false when it got something else.
    bool terminalGot(const std::string& bytes)
    {
        waitFor([&] { return got().size() >= bytes.size(); }, 8000);
        return got() == bytes;
    }
    // A key typed for the terminal: once it has it, every key sent before it had its way. The
    // bytes before it are what the terminal got until then.
    std::string typeAway(const std::string& sentinel)
    {
        const auto before = got();
        xdotool({"type", sentinel});
        // Bytes typed before it may still arrive after `before` was read: the sentinel ends it.
        EXPECT_TRUE(waitFor([&] {
            const auto now = got();
            return now.size() >= before.size() + sentinel.size() && now.ends_with(sentinel);
        }, 8000)) << got();
        const auto now = got();
        return now.substr(0, now.size() - sentinel.size());
    }
    std::string shown() const { return tessellon::testing::shownState(*controller); }
    std::string data(const std::string& key) const
    {
        const auto& values = controller->runtime().data();
        const auto found = values.find(key);
        return found != values.end() && found->second.string() ? *found->second.string() : std::string();
    }
    void hoverIsland()
    {
        window->view().settle();
        pump(50);
        const QPoint over = window->islandRect().center().toPoint();
        xdotool({"mousemove", std::to_string(over.x()), std::to_string(over.y())});
        ASSERT_TRUE(waitFor([&] { return model->hovering(); }));
    }
    void leaveIsland()
    {
        xdotool({"mousemove", "1400", "900"});
        ASSERT_TRUE(waitFor([&] { return !model->hovering(); }));
    }

    // The shipped Timer (its shortcut ctrl+alt+t once the island runs) and a launcher on ctrl+alt+l.
    void shipTimerAndLauncher()
    {
        const std::filesystem::path source = std::filesystem::path(SHIPPED_WIDGETS) / "library" / "timer";
        for (const auto& entry : std::filesystem::directory_iterator(source))
            shipped.write("library/timer/" + entry.path().filename().string(), tessellon::testing::readFile(entry.path()));
        shipped.write("library/finder/widget.json", R"({"id": "finder", "shortcut": "ctrl+alt+l", "initial": "main",
            "states": {"main": {"task": true, "open": true, "compact": {"leading": {"symbol": "magnifyingglass"}},
                "expanded": {"blocks": [{"input": {"placeholder": "Search", "search_widgets": true}}]}}}})");
        shipped.write("library.json", R"({"on": ["timer", "finder"]})");
        timerStorage = ScriptRunner::storageFolder(shipped / "library" / "timer");
        std::filesystem::remove(timerStorage / "end");
    }
    void timerShortcut() { controller->setShortcut(spec::KeyCombo::parse("ctrl+alt+t"), "timer"); }
    std::string timerEnd() const { return tessellon::testing::readFile(timerStorage / "end"); }
    // The window that has the X input focus, as the server says.
    static std::string focusedWindow()
    {
        auto id = XSession::instance().read({"xdotool", "getwindowfocus"});
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return id;
    }
    std::string terminalWindow() const
    {
        auto id = XSession::instance().read({"xdotool", "search", "--sync", "--name", "RecordingTerminal"});
        id = id.substr(0, id.find('\n'));
        return id;
    }
    std::string islandWindow() const { return std::to_string(window->winId()); }

    tessellon::testing::TemporaryFolder shipped;
    std::filesystem::path timerStorage;
    std::filesystem::path received;
    pid_t terminal = -1;
    std::unique_ptr<WidgetController> controller;
    std::unique_ptr<tessellon::testing::AttachedKeyTap> keys;
};

// A player shows by itself; the pointer rests on it and its card opens. Its keys act once each and
// the terminal gets none of them; the pointer away and the card closed, the same keys are the
// terminal's, untouched. A binding that waits for nothing to be copied lets its key go on first.
TEST_F(KeyboardTest, KeysOfTheCardUnderThePointerActOnceAndStayFromTheWindowBehind)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/player/widget.json", R"({"id": "player", "initial": "playing",
        "states": {"playing": {"compact": {"leading": {"symbol": "play.fill"}, "trailing": {"text": "Song"}},
                               "expanded": {"blocks": [{"text": "Now playing"}]},
                               "keys": [)" + hit("space", "s") + ", " + hit("right", "r") + ", " + hit("m", "m") + ", " + hit("return", "n")
        + ", " + hit("ctrl+e", "e") + R"(,
                                        {"key": "ctrl+c", "when": "nothing_copied", "do": []}]}}})");
    shipped.write("library.json", R"({"on": ["player"]})");
    start();
    WidgetRuntime::Opening byItself;
    byItself.asTask = false;
    byItself.opensCard = false;
    ASSERT_TRUE(controller->runtime().open("player", byItself));
    ASSERT_EQ(shown(), "player.playing");
    ASSERT_FALSE(controller->runtime().showingTask());

    hoverIsland();
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card opens by hover";
    xdotool({"key", "space", "Right", "m", "Return", "ctrl+e", "ctrl+c"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "srmne"; })) << data("hits");
    leaveIsland();
    ASSERT_TRUE(waitFor([&] { return !model->isExpanded(); }));
    EXPECT_EQ(typeAway("z"), "a\x03") << "only the copy key reached the terminal";
    EXPECT_EQ(data("hits"), "srmne") << "each key acted once";

    // Not in use: every key is the terminal's, Escape too.
    xdotool({"key", "space", "Right", "m", "Return", "Escape"});
    EXPECT_EQ(typeAway("y"), "a\x03z \x1b[Cm\r\x1b");
    EXPECT_EQ(data("hits"), "srmne");
    EXPECT_EQ(shown(), "player.playing");
}

// A task shown without the keyboard (started from the launcher, say): Escape closes it and is
// kept from the terminal; once it is gone nothing is held, and the next Escape is the terminal's.
TEST_F(KeyboardTest, EscapeClosesATaskWithoutReachingTheWindowBehindAndIsFreeOnceItsGone)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/timer/widget.json", R"({"id": "timer", "initial": "running",
        "states": {"running": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "4:59"}},
                               "expanded": {"blocks": [{"text": "Ends at 12:05"}]},
                               "keys": [)" + hit("m", "m") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["timer"]})");
    start();
    ASSERT_TRUE(controller->runtime().open("timer"));
    ASSERT_EQ(shown(), "timer.running");
    ASSERT_FALSE(window->hasKeyboard());

    // Its plain key acts only under the pointer.
    xdotool({"key", "m"});
    EXPECT_EQ(typeAway("z"), "am");
    EXPECT_EQ(data("hits"), "");
    hoverIsland();
    xdotool({"key", "m"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "m"; })) << data("hits");
    leaveIsland();
    EXPECT_EQ(typeAway("w"), "amz");
    EXPECT_EQ(data("hits"), "m") << "it acted once";

    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
    EXPECT_EQ(typeAway("y"), "amzw") << "Escape stayed with the island";

    xdotool({"key", "Escape", "m", "Return"});
    EXPECT_EQ(typeAway("x"), "amzwy\x1bm\r") << "nothing is held at rest";
}

// Another program holds one of the card's keys: it is heard and acts as before, and the other
// program's grab keeps it.
TEST_F(KeyboardTest, AKeyAnotherProgramHoldsStillActsOnTheCard)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/timer/widget.json", R"({"id": "timer", "initial": "running",
        "states": {"running": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "4:59"}},
                               "expanded": {"blocks": [{"text": "Ends at 12:05"}]},
                               "keys": [)" + hit("m", "m") + ", " + hit("s", "s") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["timer"]})");
    start();
    tessellon::testing::TestWindows windows;
    windows.grabElsewhere('m', 0);
    ASSERT_TRUE(controller->runtime().open("timer"));
    hoverIsland();
    xdotool({"key", "m", "s"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "ms"; })) << data("hits");
    leaveIsland();
    EXPECT_EQ(typeAway("z"), "a");
}

// The user opens a widget that loads before its field shows, however it loads, and types a line
// with Return at once: the line goes to the field once it shows, and so does what is typed after;
// a loader that settles without a field drops the keys and lets the keyboard go. The terminal
// gets none of it.
TEST_F(KeyboardTest, ALoaderKeepsTheKeysForItsFieldHoweverItLoads)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    const std::string release = (shipped / "loaded").string();
    const std::string wait = "while [ ! -e '" + release + "' ]; do sleep 0.02; done\n";
    const std::string entry = R"("entry": {"task": true, "open": true, "compact": {"leading": {"symbol": "note.text"}},
        "expanded": {"blocks": [{"input": {"placeholder": "Add a line", "do": [{"set": {"line": "{{ item.text }}"}}]}}]}},
        "failed": {"task": true, "open": true, "compact": {"leading": {"symbol": "note.text"}},
                   "expanded": {"blocks": [{"text": "Could not load"}]}})";
    const std::string card = R"("compact": {"leading": {"symbol": "note.text"}}, "expanded": {"blocks": [{"text": "Loading…"}]})";
    const struct {
        const char* id;
        const char* shortcut;
        std::string states;
        bool field;
    } cases[] = {
        {"twostep", "ctrl+alt+1", R"("first": {"on_enter": [{"run": "wait.sh", "then": "second"}], "compact": {"leading": {"symbol": "note.text"}}},
            "second": {"on_enter": [{"run": "ok.sh", "then": "entry"}], "compact": {"leading": {"symbol": "note.text"}}}, )" + entry, true},
        {"cardfirst", "ctrl+alt+2", R"("first": {"task": true, "open": true, "on_enter": [{"run": "wait.sh", "then": "entry"}], )" + card + "}, " + entry, true},
        {"fails", "ctrl+alt+3", R"("first": {"task": true, "open": true, "on_enter": [{"run": "fail.sh", "then": "entry", "else": "failed"}], )" + card + "}, " + entry, false},
        {"stays", "ctrl+alt+4", R"("first": {"task": true, "open": true, "on_enter": [{"run": "fail.sh", "then": "entry"}], )" + card + "}, " + entry, false},
    };
    for (const auto& c : cases) {
        shipped.write(std::string("library/") + c.id + "/widget.json", std::string(R"({"id": ")") + c.id + R"(", "shortcut": ")" + c.shortcut
            + R"(", "initial": "first", "states": {)" + c.states + "}}");
        shipped.write(std::string("library/") + c.id + "/wait.sh", wait + "echo '{}'\n");
        shipped.write(std::string("library/") + c.id + "/ok.sh", "echo '{}'\n");
        shipped.write(std::string("library/") + c.id + "/fail.sh", wait + "exit 1\n");
    }
    shipped.write("library.json", R"({"on": ["twostep", "cardfirst", "fails", "stays"]})");
    start();

    std::string terminalHas = "a";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::filesystem::remove(release);
        const std::string line = std::string("echo ") + c.id;
        // One xdotool run: every key is sent before the shortcut is even decided.
        xdotool({"key", c.shortcut, "type", "--delay", "15", line});
        xdotool({"key", "Return"});
        ASSERT_TRUE(waitFor([&] { return shown() == std::string(c.id) + ".first"; })) << shown();
        EXPECT_TRUE(waitFor([&] { return window->keptKeys() == int(line.size()) + 1; })) << "kept while loading: " << window->keptKeys();
        window->view().settle();
        pump(150);
        screenshot(std::string("loader-") + c.id + "-loading");
        shipped.write("loaded", "");
        if (c.field) {
            EXPECT_TRUE(waitFor([&] { return data("line") == line; }, 10000)) << "the field got the line and its Return: " << data("line");
            EXPECT_EQ(shown(), std::string(c.id) + ".entry");
            xdotool({"type", "--delay", "15", "after"});
            EXPECT_TRUE(waitFor([&] { return window->focusedFieldText().endsWith(QStringLiteral("after")); }))
                << window->focusedFieldText().toStdString();
            xdotool({"key", "Escape"});
            EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
        } else {
            EXPECT_TRUE(waitFor([&] { return !window->awaitsField() && window->keptKeys() == 0; }, 10000)) << "it settled";
        }
        EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); })) << "the keyboard goes back";
        EXPECT_EQ(typeAway("z"), terminalHas) << "the terminal got none of it";
        terminalHas += "z";
        if (!shown().empty()) {
            // Settled without a field: its keys are the terminal's again.
            xdotool({"key", "k"});
            EXPECT_EQ(typeAway("y"), terminalHas + "k");
            terminalHas += "ky";
            controller->runtime().dismiss("test");
        }
    }
}

// A card that invites keys ("press its number") opened by its shortcut leaves the keyboard where it
// is: every key the user types there is the terminal's, its numbers too, until the pointer rests on
// the island; then its numbers act and reach no window, and every other key is the terminal's.
// Shown by itself, it takes nothing either.
TEST_F(KeyboardTest, AWidgetTheUserOpensTakesItsPlainKeysOnlyUnderThePointer)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    for (const char* open : {"true", "false"})
        shipped.write(std::string("library/clips-") + open + "/widget.json", std::string(R"({"id": "clips-)") + open
            + R"(", "shortcut": "ctrl+alt+)" + (open == std::string("true") ? "v" : "b") + R"(", "initial": "history",
            "states": {"history": {"task": true, "open": )" + open + R"(, "compact": {"leading": {"symbol": "doc.on.clipboard"}},
                                   "expanded": {"blocks": [{"note": "Click a text or press its number to copy it again."}]},
                                   "keys": [)" + hit("1", "1") + ", " + hit("2", "2") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["clips-true", "clips-false"]})");
    start();

    std::string terminalHas = "a";
    for (const char* shortcut : {"ctrl+alt+v", "ctrl+alt+b"}) {
        const std::string id = shortcut == std::string("ctrl+alt+v") ? "clips-true" : "clips-false";
        SCOPED_TRACE(id);
        // One xdotool run: the keys follow the shortcut at once.
        xdotool({"key", shortcut, "type", "--delay", "15", "ab1"});
        ASSERT_TRUE(waitFor([&] { return shown() == id + ".history"; })) << shown();
        EXPECT_EQ(typeAway("z"), terminalHas + "ab1") << "typed right after the shortcut";
        terminalHas += "ab1z";
        EXPECT_FALSE(window->hasKeyboard()) << "only a field takes the keyboard";
        window->view().settle();
        pump(150);
        screenshot("key-hints-pointer-away-" + id);
        xdotool({"key", "1", "x", "Return", "2"});
        EXPECT_EQ(typeAway("y"), terminalHas + "1x\r2") << "the pointer away: every key is the terminal's";
        terminalHas += "1x\r2y";
        EXPECT_EQ(data("hits"), "");
        hoverIsland();
        ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card shows its hints";
        xdotool({"key", "1", "x", "2"});
        EXPECT_TRUE(waitFor([&] { return data("hits") == "12"; })) << data("hits");
        EXPECT_EQ(typeAway("w"), terminalHas + "x") << "under the pointer its numbers act, the rest is the terminal's";
        terminalHas += "xw";
        leaveIsland();
        xdotool({"key", "Escape"});
        EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
        EXPECT_EQ(typeAway("v"), terminalHas) << "Escape dismissed it and reached no window";
        terminalHas += "v";
    }

    WidgetRuntime::Opening byItself;
    byItself.asTask = false;
    ASSERT_TRUE(controller->runtime().open("clips-true", byItself));
    EXPECT_EQ(shown(), "clips-true.history");
    xdotool({"key", "1"});
    EXPECT_EQ(typeAway("y"), terminalHas + "1");
    EXPECT_FALSE(window->hasKeyboard());
    EXPECT_EQ(data("hits"), "");
}

// Peeking at the next widget with the switching key while a widget the user opened is in use:
// letters typed on the terminal reach it, the next card's plain key too while the pointer is away,
// and under the pointer that key acts.
TEST_F(KeyboardTest, LettersTypedAfterASwitchReachTheTerminal)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/first/widget.json", R"({"id": "first", "shortcut": "ctrl+alt+f", "initial": "main",
        "states": {"main": {"task": true, "open": true, "compact": {"leading": {"symbol": "1.circle"}},
                            "expanded": {"blocks": [{"text": "First"}]}, "keys": [)" + hit("f", "f") + R"(]}}})");
    shipped.write("library/second/widget.json", R"({"id": "second", "initial": "main",
        "states": {"main": {"compact": {"leading": {"symbol": "2.circle"}},
                            "expanded": {"blocks": [{"text": "Second"}]}, "keys": [)" + hit("r", "r") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["first", "second"]})");
    start();

    xdotool({"key", "ctrl+alt+f"});
    ASSERT_TRUE(waitFor([&] { return shown() == "first.main"; })) << shown();
    hoverIsland();
    xdotool({"key", "super+Right"});
    ASSERT_TRUE(waitFor([&] { return shown() == "second.main" && model->isExpanded(); })) << shown();
    leaveIsland();
    window->view().settle();
    pump(150);
    xdotool({"type", "--delay", "15", "abc"});
    EXPECT_EQ(typeAway("z"), "aabc") << "the letters the island does not bind";
    xdotool({"key", "r"});
    EXPECT_EQ(typeAway("y"), "aabczr") << "its plain key with the pointer away";
    EXPECT_EQ(data("hits"), "");
    hoverIsland();
    xdotool({"key", "r"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "r"; })) << data("hits");
    leaveIsland();
    EXPECT_EQ(typeAway("x"), "aabczry") << "under the pointer its key acted and reached no window";
}

// A player's card open under the pointer; the main thread is held 3 s (the test's own thread
// runs xdotool and reads the terminal without turning the event loop) while Right and Left are
// pressed, the pointer leaves and a letter is typed. Decided at once on the tap's thread, the two
// keys send the terminal no byte and act once each when the thread goes on, however the island
// changed meanwhile; the letter reaches the terminal while the thread is still held.
TEST_F(KeyboardTest, KeysPressedWhileTheMainThreadIsHeldActOnceAndTheRestGoOnAtOnce)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/player/widget.json", R"({"id": "player", "initial": "playing",
        "states": {"playing": {"compact": {"leading": {"symbol": "play.fill"}, "trailing": {"text": "Song"}},
                               "expanded": {"blocks": [{"text": "Now playing"}]},
                               "keys": [)" + hit("right", "r") + ", " + hit("left", "l") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["player"]})");
    start();
    WidgetRuntime::Opening byItself;
    byItself.asTask = false;
    byItself.opensCard = false;
    ASSERT_TRUE(controller->runtime().open("player", byItself));
    hoverIsland();
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card opens by hover";

    const auto held = std::chrono::steady_clock::now();
    xdotool({"key", "Right", "Left"});
    xdotool({"mousemove", "1400", "900"});
    xdotool({"type", "z"});
    const bool typedWhileHeld = waitHeld([&] { return got().find('z') != std::string::npos; }, std::chrono::milliseconds(2500));
    const auto whileHeld = got();
    const auto arrivedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held);
    std::this_thread::sleep_until(held + std::chrono::seconds(3));
    EXPECT_TRUE(typedWhileHeld) << "the terminal had " << whileHeld;
    std::cout << "main thread held: the letter reached the terminal " << arrivedAfter.count() << " ms after the keys\n";
    EXPECT_EQ(whileHeld, "az") << "no byte of Right or Left; the letter " << arrivedAfter.count() << " ms after the keys";
    EXPECT_EQ(data("hits"), "") << "nothing acted while the main thread was held";

    EXPECT_TRUE(waitFor([&] { return data("hits") == "rl"; })) << data("hits");
    ASSERT_TRUE(waitFor([&] { return !model->hovering(); }));
    EXPECT_EQ(typeAway("y"), "az");
    EXPECT_EQ(data("hits"), "rl") << "each key acted once";
}

// Right runs a slower script than Left; pressed a millisecond apart, again and again, their
// actions take effect in the order pressed: a key's run waits for the runs of the keys before it.
TEST_F(KeyboardTest, KeysPressedInARowActInThatOrder)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/player/widget.json", R"({"id": "player", "initial": "playing",
        "states": {"playing": {"compact": {"leading": {"symbol": "play.fill"}, "trailing": {"text": "Song"}},
                               "expanded": {"blocks": [{"text": "Now playing"}]},
                               "keys": [{"key": "right", "label": "Next", "do": [{"run": "next.sh"}, {"set": {"hits": "{{ hits | }}r"}}]},
                                        {"key": "left", "label": "Previous", "do": [{"run": "previous.sh"}, {"set": {"hits": "{{ hits | }}l"}}]}]}}})");
    shipped.write("library/player/next.sh", "sleep 0.1\necho '{}'\n");
    shipped.write("library/player/previous.sh", "echo '{}'\n");
    shipped.write("library.json", R"({"on": ["player"]})");
    start();
    WidgetRuntime::Opening byItself;
    byItself.asTask = false;
    byItself.opensCard = false;
    ASSERT_TRUE(controller->runtime().open("player", byItself));
    hoverIsland();
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card opens by hover";

    std::string expected;
    for (int pair = 0; pair < 20; ++pair) {
        xdotool({"key", "--delay", "1", "Right", "Left"});
        expected += "rl";
        EXPECT_TRUE(waitFor([&] { return data("hits").size() >= expected.size(); })) << data("hits");
    }
    EXPECT_EQ(data("hits"), expected);
    leaveIsland();
    EXPECT_EQ(typeAway("z"), "a") << "the terminal got none of them";
}

// While the search fills a command's phrase, Escape goes back to its results and never reaches
// the window in front; once the phrase is done, Escape is the terminal's again.
TEST_F(KeyboardTest, EscapeIsTakenWhileTheSearchFillsAPhraseAndOnlyThen)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library.json", R"({"on": []})");
    start();
    int cancels = 0;
    QObject::connect(&controller->runtime(), &WidgetRuntime::cancelFill, [&] { ++cancels; });
    model->setFillingCommand(true);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return cancels == 1; })) << cancels;
    EXPECT_EQ(typeAway("z"), "a");
    model->setFillingCommand(false);
    xdotool({"key", "Escape"});
    EXPECT_EQ(typeAway("y"), "az\x1b");
    EXPECT_EQ(cancels, 1);
}

// The agent's tool server types for the user while the island holds keys (a task's card under the
// pointer: its key and Escape). Our own input of them must reach the terminal, as the user's would
// with nothing held: taken by the island's grab, it acted nowhere, being ours. Every byte arrives
// and nothing acts here; once the input is through, the island holds the keys again and the
// user's press of one acts with nothing for the terminal.
TEST_F(KeyboardTest, OurOwnSyntheticInputOfAHeldKeyReachesTheWindowInFront)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    shipped.write("library/timer/widget.json", R"({"id": "timer", "initial": "running",
        "states": {"running": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "4:59"}},
                               "expanded": {"blocks": [{"text": "Ends at 12:05"}]},
                               "keys": [)" + hit("m", "m") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["timer"]})");
    start();
    platform::DBusNotifications notifications;
    platform::SyntheticMarker marker(notifications);
    controller->standAsideFor(marker);
    const auto ours = [&marker](const platform::KeyPress& press) { return marker.isOurs(press.time, press.serverTime, press.isSynthetic); };
    keys->host.isOwnInput = ours;
    const std::string app = "sh.tessellon.apptest.keys" + std::to_string(::getpid());
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(QString::fromStdString(app)));
    ASSERT_TRUE(controller->runtime().open("timer"));
    hoverIsland();
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card opens by hover";
    ASSERT_GE(controller->runtime().actingKeys().size(), 2u) << "m and Escape are held";

    // As the tool server: a bus connection of its own, and each input waits for our confirmation.
    platform::SessionBusPoster poster;
    platform::ConfirmedAnnouncer announcer(poster, app);
    platform::x11::X11SyntheticInput input(&announcer);
    ASSERT_TRUE(input.isSupported());
    auto sent = std::async(std::launch::async, [&] {
        return input.pressKey(*spec::KeyCombo::parse("m")) && input.typeText(QStringLiteral("hi m\n"))
            && input.pressKey(*spec::KeyCombo::parse("esc"));
    });
    ASSERT_TRUE(waitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(sent.get());
    EXPECT_TRUE(terminalGot("amhi m\r\x1b")) << got();
    EXPECT_EQ(data("hits"), "");
    EXPECT_EQ(shown(), "timer.running");

    // Through: held again. XTest keys stamped just after our input's end still count as ours, so
    // xdotool types for the terminal until one is the user's.
    ASSERT_TRUE(waitFor([&] { return !marker.holds(); }));
    std::mutex mutex;
    std::vector<bool> heard; // whether each press was ours
    const int listening = keys->tap.addListener([&](const platform::KeyPress& press) {
        std::lock_guard lock(mutex);
        if (press.isKnown && !press.isRepeat)
            heard.push_back(ours(press));
    });
    struct Unlisten {
        platform::KeyTap& tap;
        int id;
        ~Unlisten() { tap.removeListener(id); }
    } unlisten{keys->tap, listening};
    std::size_t bs = 0;
    for (bool user = false; !user;) {
        typeAway("b");
        ++bs;
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return heard.size() == bs;
        })) << "the tap heard every b";
        std::lock_guard lock(mutex);
        user = !heard.back();
    }
    xdotool({"key", "m"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "m"; })) << data("hits");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
    EXPECT_EQ(typeAway("z"), "amhi m\r\x1b" + std::string(bs, 'b')) << "the held keys sent no byte";
    QDBusConnection::sessionBus().unregisterService(QString::fromStdString(app));
}

// Played by a child process of the next test, which stops it: the island showing a task whose
// card is open under the pointer (its keys, Escape among them, are held), until told to end.
TEST_F(KeyboardTest, DISABLED_ChildShowsATaskUnderThePointer)
{
    const char* sharedFolder = std::getenv("TESSELLON_KEYS_CHILD");
    if (!sharedFolder)
        GTEST_SKIP() << "run by StoppedApplicationLeavesTheRestOfTheKeyboardWorking";
    const std::filesystem::path shared(sharedFolder);
    shipped.write("library/timer/widget.json", R"({"id": "timer", "initial": "running",
        "states": {"running": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "4:59"}},
                               "expanded": {"blocks": [{"text": "Ends at 12:05"}]},
                               "keys": [)" + hit("right", "r") + R"(]}}})");
    shipped.write("library.json", R"({"on": ["timer"]})");
    startIsland();
    ASSERT_TRUE(controller->runtime().open("timer"));
    hoverIsland();
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); })) << "the card opens by hover";
    ASSERT_GE(controller->runtime().actingKeys().size(), 2u) << "Right and Escape are held";
    std::ofstream(shared / "ready").close();
    waitFor([&] { return std::filesystem::exists(shared / "done"); }, 60000);
}

// The application is stopped (SIGSTOP, as Ctrl+Z or a debugger stop it) for 5 s while a task's
// card is open under the pointer: the keys it holds may act late, but every other key reaches the
// terminal at once, not when the application goes on.
TEST_F(KeyboardTest, StoppedApplicationLeavesTheRestOfTheKeyboardWorking)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    startTerminal();
    tessellon::testing::TemporaryFolder shared;
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const pid_t child = tessellon::testing::spawnProcess(
        {self, "--gtest_filter=KeyboardTest.DISABLED_ChildShowsATaskUnderThePointer", "--gtest_also_run_disabled_tests"},
        {"TESSELLON_KEYS_CHILD=" + shared.path().string(), std::string(XSession::joinDisplayVariable) + "=1"}, -1, -1, -1);
    const bool ready = waitFor([&] { return std::filesystem::exists(shared.path() / "ready"); }, 30000);
    if (!ready) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the child did not show its task";
    }
    activateTerminal();
    typeAway("a");

    ::kill(child, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    xdotool({"key", "Right", "Escape"});
    xdotool({"type", "b"});
    const auto typed = std::chrono::steady_clock::now();
    const bool arrived = waitHeld([&] { return got().find('b') != std::string::npos; }, std::chrono::milliseconds(4500));
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed);
    xdotool({"key", "m", "Return"});
    const bool alsoArrived = waitHeld([&] { return got().find('\r') != std::string::npos; }, std::chrono::milliseconds(4500));
    std::this_thread::sleep_until(stopped + std::chrono::seconds(5));
    ::kill(child, SIGCONT);
    EXPECT_TRUE(arrived) << "a key typed after a held one waited for the stopped application";
    EXPECT_TRUE(alsoArrived);
    std::cout << "typed while stopped: reached the terminal " << after.count() << " ms after it was sent\n";
    EXPECT_EQ(typeAway("z"), "abm\r") << "the held keys sent no byte";

    shared.write("done", "");
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's run failed";
}

// The shipped Timer runs with its card and hints in sight and the keyboard with the terminal, got
// there in each of the user's orders: from the launcher (`timer 5m`, its result); from its own shortcut
// and its field; from its shortcut, then a keyboard switch (the window manager activates the
// terminal) while its field has the keyboard, and the timer started by the pointer. A sentence
// typed into the terminal then, without a click, arrives whole, Return and all, and the timer is
// untouched. With the pointer over the island its S stops it, and the idle Timer's field does not
// take the keyboard: what is typed next is the terminal's again.
TEST_F(KeyboardTest, EveryKeyTypedIntoTheTerminalIsTheTerminalsWhileTheTimerRuns)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipTimerAndLauncher();
    start();
    timerShortcut();
    const std::string terminalID = terminalWindow();
    std::string terminalHas = "a";
    const auto running = [&] { return shown() == "timer.running" && std::filesystem::exists(timerStorage / "end"); };
    const struct {
        const char* order;
        const char* picture;
        std::function<void()> play;
    } orders[] = {
        {"from the launcher", "launcher", [&] {
             xdotool({"key", "ctrl+alt+l"});
             ASSERT_TRUE(waitFor([&] { return shown() == "finder.main" && window->hasKeyboard(); })) << shown();
             xdotool({"type", "--delay", "15", "timer 5m"});
             xdotool({"key", "Down", "Return"}); // the result the user highlights
         }},
        {"from its shortcut and its field", "shortcut", [&] {
             xdotool({"key", "ctrl+alt+t"});
             ASSERT_TRUE(waitFor([&] { return shown() == "timer.idle" && window->hasKeyboard(); })) << shown();
             xdotool({"type", "--delay", "15", "5m"});
             xdotool({"key", "Return"});
         }},
        {"after a keyboard switch", "switch", [&] {
             xdotool({"key", "ctrl+alt+t"});
             ASSERT_TRUE(waitFor([&] { return shown() == "timer.idle" && window->hasKeyboard(); })) << shown();
             XSession::instance().run({"xdotool", "windowactivate", "--sync", terminalID});
             ASSERT_TRUE(waitFor([&] { return focusedWindow() == terminalID; })) << focusedWindow();
             xdotool({"type", "--delay", "15", "some message"});
             xdotool({"key", "Return"});
             EXPECT_EQ(typeAway("b"), terminalHas + "some message\r") << "typed after the switch, with the field on screen";
             terminalHas += "some message\rb";
             EXPECT_EQ(shown(), "timer.idle");
             QElapsedTimer since;
             since.start();
             EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }, 5000));
             std::cout << "the island knew it lost the keyboard " << since.elapsed() << " ms later\n";
             // Its "5 min" button, by the pointer.
             window->view().settle();
             const auto button = window->view().itemRect("0.button");
             ASSERT_TRUE(button);
             const QPoint at = window->mapToGlobal(button->center().toPoint());
             xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
         }},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.order);
        std::filesystem::remove(timerStorage / "end");
        order.play();
        ASSERT_TRUE(waitFor(running, 15000)) << shown();
        leaveIsland();
        ASSERT_TRUE(waitFor([&] { return model->isExpanded() && !window->hasKeyboard(); })) << "its card shows its hints";
        ASSERT_TRUE(waitFor([&] { return focusedWindow() == terminalID; })) << "the keyboard is the terminal's: " << focusedWindow();
        window->view().settle();
        pump(150);
        screenshot(std::string("timer-running-keyboard-with-the-terminal-") + order.picture);
        const std::string end = timerEnd();
        xdotool({"type", "--delay", "15", "some message"});
        xdotool({"key", "Return"});
        xdotool({"type", "--delay", "15", "make"});
        EXPECT_EQ(typeAway("z"), terminalHas + "some message\rmake") << "every byte typed without a click";
        terminalHas += "some message\rmakez";
        EXPECT_EQ(shown(), "timer.running");
        EXPECT_EQ(timerEnd(), end) << "the timer is untouched";
        EXPECT_FALSE(window->hasKeyboard());

        // Under the pointer its key acts; the idle Timer's field takes no keyboard for it.
        hoverIsland();
        xdotool({"key", "s"});
        ASSERT_TRUE(waitFor([&] { return shown() == "timer.idle"; }, 10000)) << shown();
        leaveIsland();
        xdotool({"type", "--delay", "15", "ls"});
        EXPECT_EQ(typeAway("y"), terminalHas + "ls") << "the keyboard stayed with the terminal; the island's field "
                                                     << window->focusedFieldText().toStdString() << ", keyboard " << window->hasKeyboard()
                                                     << ", focus " << focusedWindow() << ", showing " << shown();
        terminalHas += "lsy";
        EXPECT_FALSE(window->hasKeyboard());
        EXPECT_EQ(focusedWindow(), terminalID);
        controller->runtime().dismiss("test");
        ASSERT_TRUE(waitFor([&] { return shown().empty(); }));
    }
}

// Random orders of what the user does with the shipped Timer and a launcher over the terminal: the
// launcher's shortcut and `timer 5m`, the Timer's shortcut and a length typed into its field, a
// click into the terminal, a keyboard switch to it, the pointer onto the island and away, and
// typing. After each typed key the one rule: a plain key reaches the window that has the X input
// focus, unless the pointer is over the island (a key the card in use binds then acts instead) or
// the island's own window has the focus. The seed is printed; TESSELLON_SEED repeats a run.
TEST_F(KeyboardTest, APlainKeyGoesToTheFocusedWindowInAnyOrder)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipTimerAndLauncher();
    start();
    timerShortcut();
    const std::string terminalID = terminalWindow();
    const unsigned seed = tessellon::test::seedForThisRun();
    std::cout << "seed " << seed << " (TESSELLON_SEED repeats the run)\n";
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    std::string terminalHas = "a";
    const auto pick = [&random](std::string_view from) { return from[random() % from.size()]; };
    // Until what a step set off has settled: no widget loading, and the keyboard where Qt and the
    // server both say it is.
    const auto settle = [&] {
        waitFor([&] { return !controller->runtime().entering() && (focusedWindow() == islandWindow()) == window->hasKeyboard(); }, 4000);
    };
    const auto bound = [&](const std::string& key) {
        const auto* content = model->content();
        const bool inUse = controller->runtime().showingTask() || model->isExpanded();
        if (!content || !inUse)
            return false;
        const auto combo = spec::KeyCombo::parse(key);
        return std::any_of(content->rendered.keys.begin(), content->rendered.keys.end(),
            [&](const auto& binding) { return binding.combo == *combo && !binding.when; });
    };
    int typed = 0;
    for (int step = 0; step < 40; ++step) {
        const unsigned what = random() % 10;
        std::string did;
        if (what == 0) {
            did = "launcher";
            const bool was = shown() == "finder.main";
            xdotool({"key", "ctrl+alt+l"});
            waitFor([&] { return was ? shown() != "finder.main" : shown() == "finder.main" && window->hasKeyboard(); });
        } else if (what == 1 && shown() == "finder.main" && window->hasKeyboard()) {
            did = "timer 5m in the launcher";
            std::filesystem::remove(timerStorage / "end");
            xdotool({"key", "ctrl+a", "BackSpace", "type", "--delay", "15", "timer 5m"});
            xdotool({"key", "Down", "Return"});
            waitFor([&] { return shown() == "timer.running" && std::filesystem::exists(timerStorage / "end"); }, 15000);
        } else if (what == 2) {
            did = "the Timer's shortcut";
            const std::string was = shown();
            xdotool({"key", "ctrl+alt+t"});
            waitFor([&] { return shown() != was; }, 3000);
        } else if (what == 3 && shown() == "timer.idle" && window->hasKeyboard()) {
            did = "5m in the Timer's field";
            std::filesystem::remove(timerStorage / "end");
            xdotool({"type", "--delay", "15", "5m"});
            xdotool({"key", "Return"});
            waitFor([&] { return shown() == "timer.running" && std::filesystem::exists(timerStorage / "end"); }, 15000);
        } else if (what == 4) {
            did = "a click into the terminal";
            xdotool({"mousemove", "300", "650", "click", "1"});
            waitFor([&] { return focusedWindow() == terminalID && !model->hovering(); });
        } else if (what == 5) {
            did = "a keyboard switch to the terminal";
            XSession::instance().run({"xdotool", "windowactivate", "--sync", terminalID});
            waitFor([&] { return focusedWindow() == terminalID; });
        } else if (what == 6 && model->content()) {
            // The island may go meanwhile (a dismissal under way): then the pointer rests on nothing.
            did = model->hovering() ? "the pointer away" : "the pointer onto the island";
            const QPoint to = model->hovering() ? QPoint(1400, 900) : window->islandRect().center().toPoint();
            xdotool({"mousemove", std::to_string(to.x()), std::to_string(to.y())});
            waitFor([&] { return model->hovering() == (to != QPoint(1400, 900)) || !model->content(); });
        } else {
            did = "typing";
        }
        settle();
        std::cout << "step " << step << ": " << did << ", showing " << shown() << (model->hovering() ? ", pointer over" : "")
                  << (focusedWindow() == islandWindow() ? ", the island's keyboard" : "") << "\n";
        SCOPED_TRACE("step " + std::to_string(step) + " after " + did + ", showing " + shown());
        if (did != "typing")
            continue;
        ++typed;
        const std::string focus = focusedWindow();
        if (focus == islandWindow()) {
            // Typed into the island: its field has them, the terminal none.
            std::string word(1 + random() % 4, ' ');
            for (auto& c : word)
                c = pick("xk1 ");
            xdotool({"type", "--delay", "15", word});
            if (qobject_cast<QLineEdit*>(window->focusWidget())) {
                EXPECT_TRUE(waitFor([&] { return window->focusedFieldText().endsWith(QString::fromStdString(word)); }))
                    << window->focusedFieldText().toStdString();
            }
            continue;
        }
        if (focus != terminalID)
            continue; // the keyboard with no window of the test's: nothing to check
        if (model->hovering()) {
            // Under the pointer a key the card in use binds acts; any other is the terminal's.
            const std::string key(1, pick("smx"));
            const bool acts = bound(key);
            xdotool({"key", key});
            if (!acts)
                terminalHas += key;
            EXPECT_EQ(typeAway("z"), terminalHas) << key << (acts ? " acted on the island" : " is the terminal's") << "; the island's field "
                                                  << window->focusedFieldText().toStdString() << ", keyboard " << window->hasKeyboard()
                                                  << ", focus " << focusedWindow() << ", hits " << data("hits");
            terminalHas += "z";
            continue;
        }
        // The pointer away, the terminal's focus: every byte is the terminal's.
        std::string word(1 + random() % 6, ' ');
        for (auto& c : word)
            c = pick("smxk1 \n");
        // A line break is the Return key.
        std::size_t from = 0;
        for (std::size_t at = word.find('\n'); from <= word.size(); at = word.find('\n', from)) {
            const auto piece = word.substr(from, at == std::string::npos ? std::string::npos : at - from);
            if (!piece.empty())
                xdotool({"type", "--delay", "15", piece});
            if (at == std::string::npos)
                break;
            xdotool({"key", "Return"});
            from = at + 1;
        }
        std::string bytes = word;
        std::replace(bytes.begin(), bytes.end(), '\n', '\r');
        EXPECT_EQ(typeAway("z"), terminalHas + bytes) << "typed with the keyboard in the terminal; the island's field "
                                                      << window->focusedFieldText().toStdString() << ", keyboard " << window->hasKeyboard()
                                                      << ", focus " << focusedWindow();
        terminalHas += bytes + "z";
    }
    std::cout << typed << " typing steps\n";
}

// The shipped Timer started from the launcher; a click into the terminal folds its card: everything
// typed there afterwards is the terminal's, every byte, and the timer is untouched. The "Time's
// up!" that shows by itself later takes no Return, and neither does one that comes while the card
// of the running timer is still open.
TEST_F(KeyboardTest, AfterAClickIntoTheTerminalTheTimerTakesNoKey)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipTimerAndLauncher();
    const auto storage = timerStorage;
    start();
    const auto endSoon = [&] {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        std::ofstream(storage / "end", std::ios::trunc) << now.count() + 1 << " 300\n";
    };
    std::string terminalHas = "a";
    const auto startFromTheLauncher = [&] {
        xdotool({"key", "ctrl+alt+l"});
        ASSERT_TRUE(waitFor([&] { return shown() == "finder.main" && window->hasKeyboard(); })) << shown();
        xdotool({"type", "--delay", "15", "timer 5m"});
        xdotool({"key", "Down", "Return"});
        ASSERT_TRUE(waitFor([&] { return shown() == "timer.running" && std::filesystem::exists(storage / "end"); }, 15000)) << shown();
        leaveIsland();
        ASSERT_TRUE(waitFor([&] { return model->isExpanded() && !window->hasKeyboard(); })) << "its card shows its hints";
    };

    startFromTheLauncher();
    window->view().settle();
    pump(150);
    screenshot("timer-from-the-launcher-before-the-click");
    const std::string end = tessellon::testing::readFile(storage / "end");
    xdotool({"mousemove", "300", "650", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return !model->isExpanded(); })) << "the click folds the card";
    EXPECT_EQ(shown(), "timer.running");
    window->view().settle();
    pump(150);
    screenshot("timer-compact-after-the-click");
    xdotool({"type", "--delay", "15", "some message"});
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "15", "make"});
    EXPECT_EQ(typeAway("z"), terminalHas + "some message\rmake") << "every byte typed after the click";
    terminalHas += "some message\rmakez";
    EXPECT_EQ(shown(), "timer.running");
    EXPECT_EQ(tessellon::testing::readFile(storage / "end"), end) << "the timer is untouched";

    // Its time runs out by itself: "Time's up!" opens its card, and Return is the terminal's.
    endSoon();
    ASSERT_TRUE(waitFor([&] { return shown() == "timer.done" && model->isExpanded(); }, 15000)) << shown();
    xdotool({"key", "Return"});
    EXPECT_EQ(typeAway("y"), terminalHas + "\r") << "the Return meant for the terminal";
    terminalHas += "\ry";
    EXPECT_EQ(shown(), "timer.done");
    controller->runtime().dismiss("test");
    ASSERT_TRUE(waitFor([&] { return shown().empty(); }));

    // No click this time: the running timer's card still shows when its time runs out.
    startFromTheLauncher();
    endSoon();
    ASSERT_TRUE(waitFor([&] { return shown() == "timer.done" && model->isExpanded(); }, 15000)) << shown();
    xdotool({"key", "Return"});
    EXPECT_EQ(typeAway("x"), terminalHas + "\r") << "a state that shows by itself holds no key";
    EXPECT_EQ(shown(), "timer.done");
}

// Keys typed right after a widget's shortcut go to the island's field, none to the terminal; the
// recording, on the real session, counts them for the island (our own window), not the terminal and
// not "no application", and the terminal's keys for the terminal again once the island lets go.
TEST_F(KeyboardTest, TheRecordingCountsKeysForTheWindowThatGotThem)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    shipped.write("library/notes/widget.json", R"({"id": "notes", "shortcut": "ctrl+alt+n", "initial": "entry",
        "states": {"entry": {"task": true, "open": true, "compact": {"leading": {"symbol": "note.text"}},
            "expanded": {"blocks": [{"input": {"placeholder": "Add a line", "do": [{"set": {"line": "{{ item.text }}"}}]}}]}}}})");
    shipped.write("library.json", R"({"on": ["notes"]})");
    start();

    platform::x11::X11Clipboard clipboard(*ids);
    platform::x11::X11PointerWatch clicks;
    platform::FakeIdleTime idle;
    platform::FakeSession session;
    const std::filesystem::path database = shipped / "activity.sqlite";
    recorder::ActivityRecording recording(recorder::RecordingPlatform{keys->tap, clicks, idle, clipboard, *tracker, session, nullptr,
                                              nullptr, [] { return std::make_unique<platform::FakeAccessibility>(); }, ids.get()},
        *defaults, database);
    QObject::connect(window.get(), &IslandWindow::typingGoesHereChanged, &recording, [&](bool here) {
        recording.setTypingInOwnPanel(here ? std::optional(window->windowInfo()) : std::nullopt);
        // As the application does: the keys held since the shortcut are counted now.
        keys->tap.resumeListening();
    });
    recording.start("test", true);
    // The terminal in front, by whatever id its window gives.
    ASSERT_TRUE(waitFor([&] { return recording.recorder().context.window == std::optional<std::string>("RecordingTerminal"); }));
    const std::string terminalApp = recording.recorder().context.bundle.value_or("");
    ASSERT_FALSE(terminalApp.empty());

    EXPECT_EQ(typeAway("b"), "a");
    // One xdotool run: the line follows the shortcut at once.
    xdotool({"key", "ctrl+alt+n", "type", "--delay", "15", "hello"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return data("line") == "hello"; }, 10000)) << data("line");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); })) << "the keyboard goes back";
    EXPECT_EQ(typeAway("cd"), "ab") << "the terminal got none of the line";
    recording.flush();

    std::map<std::string, std::int64_t> typed;
    std::vector<std::string> without;
    for (const auto& event : core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max())) {
        const std::string app = event.appBundle ? event.appBundle->str() : std::string();
        if (event.kind == core::Event::Kind::inputTyping)
            typed[app] += static_cast<std::int64_t>(*event.payload.at("keystrokes").number());
        if (app.empty() && (event.kind == core::Event::Kind::inputTyping || event.kind == core::Event::Kind::appActivate))
            without.push_back(event.kind.rawValue.str());
    }
    EXPECT_EQ(typed["sh.tessellon.Tessellon"], 7) << "hello, its Return and the Escape";
    EXPECT_EQ(typed[terminalApp], 3) << "b, then c and d";
    EXPECT_TRUE(without.empty()) << ::testing::PrintToString(without);
}

// The shipped App Notes opened over the terminal, by its shortcut and from a launcher's search, is
// the terminal's note: the island taking the keyboard for its field, with the recording telling the
// widgets the front application as the application does, leaves the widget the application the
// user was in. The line typed is kept in the terminal's file, none in Tessellon's.
TEST_F(KeyboardTest, AppNotesOpenedOverTheTerminalKeepsTheTerminalsNote)
{
    REQUIRE_X_SESSION("xterm", "xdotool", "jq");
    const std::filesystem::path source = std::filesystem::path(SHIPPED_WIDGETS) / "library" / "app-notes";
    for (const char* name : {"widget.json", "notes.sh"})
        shipped.write(std::string("library/app-notes/") + name, tessellon::testing::readFile(source / name));
    shipped.write("library/finder/widget.json", R"({"id": "finder", "shortcut": "ctrl+alt+l", "initial": "main",
        "states": {"main": {"task": true, "open": true, "compact": {"leading": {"symbol": "magnifyingglass"}},
            "expanded": {"blocks": [{"input": {"placeholder": "Search", "search_widgets": true}}]}}}})");
    shipped.write("library.json", R"({"on": ["app-notes", "finder"]})");
    start();

    platform::x11::X11Clipboard clipboard(*ids);
    platform::x11::X11PointerWatch clicks;
    platform::FakeIdleTime idle;
    platform::FakeSession session;
    recorder::ActivityRecording recording(recorder::RecordingPlatform{keys->tap, clicks, idle, clipboard, *tracker, session, nullptr,
                                              nullptr, [] { return std::make_unique<platform::FakeAccessibility>(); }, ids.get()},
        *defaults, shipped / "activity.sqlite");
    QObject::connect(window.get(), &IslandWindow::typingGoesHereChanged, &recording, [&](bool here) {
        recording.setTypingInOwnPanel(here ? std::optional(window->windowInfo()) : std::nullopt);
        keys->tap.resumeListening();
    });
    recording.onWidgetContext = [this](const std::optional<std::string>& url, const std::optional<std::string>& app) {
        controller->contextChanged(url, app);
    };
    recording.start("test", true);
    ASSERT_TRUE(waitFor([&] { return recording.recorder().context.window == std::optional<std::string>("RecordingTerminal"); }));
    const std::string terminalApp = recording.recorder().context.bundle.value_or("");
    ASSERT_FALSE(terminalApp.empty());
    ASSERT_NE(terminalApp, "sh.tessellon.Tessellon");
    const auto storage = ScriptRunner::storageFolder(shipped / "library" / "app-notes");
    const auto noteOf = [&](const std::string& app) { return tessellon::testing::readFile(storage / (app + ".txt")); };
    const auto result = [&](const char* key) {
        const auto& values = controller->runtime().data();
        const auto found = values.find("result");
        const auto* value = found != values.end() ? found->second[key] : nullptr;
        return value && value->string() ? *value->string() : std::string();
    };
    const auto shownApp = [&] { return result("app"); };

    // Its shortcut, then a line at once.
    xdotool({"key", "ctrl+alt+n", "type", "--delay", "15", "from the shortcut"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return noteOf(terminalApp) == "from the shortcut\n"; }, 15000))
        << "the terminal's note: " << noteOf(terminalApp) << "; Tessellon's: " << noteOf("sh.tessellon.Tessellon");
    EXPECT_TRUE(waitFor([&] { return shown() == "app-notes.note" && shownApp() == terminalApp && result("text") == "from the shortcut"; }))
        << shown() << " " << shownApp() << " " << result("text");
    EXPECT_NE(result("name"), "Tessellon");
    EXPECT_TRUE(window->hasKeyboard());
    window->view().settle();
    pump(150);
    screenshot("app-notes-over-the-terminal");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return shown().empty() && !window->hasKeyboard(); })) << shown();

    // From the launcher: its field has the keyboard while the command runs.
    xdotool({"key", "ctrl+alt+l"});
    ASSERT_TRUE(waitFor([&] { return shown() == "finder.main" && window->hasKeyboard(); })) << shown();
    spec::WidgetMatch pick;
    pick.widget = "app-notes";
    pick.command = "add";
    pick.title = "Note for this app";
    pick.values = {{"line", "from the launcher"}};
    controller->runtime().runMatch(pick);
    EXPECT_TRUE(waitFor([&] { return noteOf(terminalApp) == "from the shortcut\nfrom the launcher\n"; }, 15000))
        << "the terminal's note: " << noteOf(terminalApp);
    EXPECT_FALSE(std::filesystem::exists(storage / "sh.tessellon.Tessellon.txt"));
    EXPECT_TRUE(waitFor([&] { return shownApp() == terminalApp; })) << shownApp();
    controller->runtime().dismiss("test");
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    EXPECT_EQ(typeAway("z"), "a") << "the terminal got none of the lines";
}

}  // namespace
}  // namespace tessellon::widgets::testing

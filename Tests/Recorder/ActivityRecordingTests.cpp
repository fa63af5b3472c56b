// SPDX-License-Identifier: MIT
#include "Recorder/ActivityRecording.h"
#include "RecorderTesting.h"

#include "Platform/Defaults.h"
#include "Platform/LongWork.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/EventStore.h"
#include "Support/TestSeed.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

namespace tessellon::recorder {
namespace {

using Kind = core::Event::Kind;
using Modifier = spec::KeyCombo::Modifier;
using platform::Session;

platform::WindowInfo window(quint64 id, const char* app, qint64 pid, const char* title)
{
    return platform::WindowInfo{id, QString::fromUtf8(title), QString::fromUtf8(app), pid, QRect(0, 0, 400, 300), false};
}

platform::KeyPress key(std::uint16_t code, std::set<Modifier> modifiers, const char* text)
{
    platform::KeyPress press;
    press.isKnown = true;
    press.combo = {code, std::move(modifiers)};
    press.keyText = QString::fromUtf8(text);
    press.time = QDateTime::currentMSecsSinceEpoch();
    return press;
}

// What the test lets a browser's window show, read on the accessibility thread.
struct BrowserShows {
    std::mutex mutex;
    qint64 pid = 0;
    std::optional<platform::BrowserWindow> window;

    void set(qint64 browserPid, std::optional<platform::BrowserWindow> shown)
    {
        std::lock_guard lock(mutex);
        pid = browserPid;
        window = std::move(shown);
    }
};

// Answers element requests after the delay the test sets, and browser reads as the test sets them.
class SlowAccessibility : public platform::FakeAccessibility {
public:
    SlowAccessibility(const std::atomic<int>& delayMs, BrowserShows& browser)
        : m_delayMs(delayMs)
        , m_browser(browser)
    {
    }
    std::optional<platform::AccessibleElement> elementAt(QPoint point, qint64 pid) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
        return FakeAccessibility::elementAt(point, pid);
    }
    std::optional<platform::BrowserWindow> browserWindow(qint64 pid) override
    {
        std::lock_guard lock(m_browser.mutex);
        return pid == m_browser.pid ? m_browser.window : std::nullopt;
    }

private:
    const std::atomic<int>& m_delayMs;
    BrowserShows& m_browser;
};

class ActivityRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::application();
        ASSERT_TRUE(folder.isValid());
        database = std::filesystem::path(folder.filePath(QStringLiteral("activity.sqlite")).toStdString());
        windows.open(window(1, "xterm", 100, "~ build"));
        windows.focus(1);
        recording = std::make_unique<ActivityRecording>(
            RecordingPlatform{keys, pointer, idle, clipboard, windows, session, &applications, nullptr,
                [this] {
                    auto accessibility = std::make_unique<SlowAccessibility>(lookupDelayMs, browserShows);
                    platform::AccessibleElement button;
                    button.role = QStringLiteral("AXButton");
                    button.name = QStringLiteral("Run");
                    button.frame = QRect(0, 0, 100, 100);
                    button.depth = 1;
                    platform::AccessibleElement frame;
                    frame.role = QStringLiteral("AXWindow");
                    accessibility->setWindow(100, {frame, button});
                    made = accessibility.get();
                    return accessibility;
                }},
            defaults, database);
        recording->start(std::string("dev"), true);
    }
    // Everything written so far, oldest first, without the launch's own events.
    std::vector<core::Event> events()
    {
        testing::waitFor([] { return false; }, std::chrono::milliseconds(20));
        recording->flush();
        core::EventStore store(database);
        auto all = store.events(0, std::numeric_limits<std::int64_t>::max());
        std::erase_if(all, [](const core::Event& event) { return event.kind == Kind::recorderStart; });
        return all;
    }
    static std::vector<std::string> kinds(const std::vector<core::Event>& events)
    {
        std::vector<std::string> result;
        for (const auto& event : events)
            result.push_back(event.kind.rawValue.str());
        return result;
    }

    std::atomic<int> lookupDelayMs{0};
    BrowserShows browserShows;
    // The accessibility the recording made on its thread.
    std::atomic<platform::FakeAccessibility*> made{nullptr};
    QTemporaryDir folder;
    std::filesystem::path database;
    platform::Defaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    platform::FakeIdleTime idle;
    platform::FakeClipboard clipboard;
    platform::FakeWindowTracker windows;
    platform::FakeSession session;
    platform::FakeApplications applications;
    std::unique_ptr<ActivityRecording> recording;
};

TEST_F(ActivityRecordingTest, SwitchesTitlesShortcutsPastesAndCopies)
{
    EXPECT_EQ(recording->recorder().context.window, "~ build");
    windows.setTitle(1, QStringLiteral("~ make test"));
    windows.open(window(2, "org.kde.kate", 200, "notes.txt"));
    windows.focus(2);
    clipboard.copy(QStringLiteral("some text"), QStringLiteral("org.kde.kate"));
    windows.focus(1);
    keys.press(key(9, {Modifier::control, Modifier::shift}, "v"));
    keys.press(key(9, {Modifier::control}, "v"));
    const auto all = events();
    EXPECT_EQ(kinds(all), (std::vector<std::string>{"window.title", "app.launch", "app.activate", "clipboard.copy",
                              "app.activate", "input.shortcut", "clipboard.paste", "input.shortcut", "clipboard.paste"}));
    EXPECT_EQ(all[0].payload.at("prev"), core::JSONValue("~ build"));
    EXPECT_EQ(all[0].window, "~ make test");
    EXPECT_EQ(all[2].appBundle, "org.kde.kate");
    EXPECT_EQ(all[2].window, "notes.txt");
    EXPECT_EQ(all[3].payload.at("text"), core::JSONValue("some text"));
    EXPECT_EQ(all[3].payload.at("bytes"), core::JSONValue(9));
    EXPECT_EQ(all[6].payload.at("source_app"), core::JSONValue("org.kde.kate"));
}

// Run from the build tree, no desktop entry names our own windows: they are still recorded as
// this application, with its name.
TEST_F(ActivityRecordingTest, OwnWindowsAreRecordedUnderTheApplicationsIdAndName)
{
    auto own = window(3, "tessellon", QCoreApplication::applicationPid(), "Tessellon");
    own.isOwn = true;
    windows.open(own);
    windows.focus(3);
    const auto all = events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().appBundle, "sh.tessellon.Tessellon");
    std::optional<std::string> name;
    testing::waitFor([&] {
        const auto names = core::EventStore(database).appNames();
        const auto found = names.find("sh.tessellon.Tessellon");
        name = found != names.end() ? std::optional(found->second) : std::nullopt;
        return name.has_value();
    });
    EXPECT_EQ(name, std::optional<std::string>("Tessellon"));
}

// Whatever happens in our own window, a click and a copy as much as its activation, belongs to one
// application: the window's class ("tessellon") is never an application of its own.
TEST_F(ActivityRecordingTest, EveryEventOfOurOwnWindowsCarriesTheApplicationsOneId)
{
    const qint64 pid = QCoreApplication::applicationPid();
    auto own = window(3, "tessellon", pid, "Tessellon");
    own.isOwn = true;
    windows.open(own);
    windows.focus(3);
    keys.press(key(0, {}, "a"));
    keys.press(key(9, {Modifier::control}, "c"));
    windows.setTitle(3, QStringLiteral("Tessellon - Widgets"));
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    const auto clicks = [this] {
        const auto all = events();
        return std::count_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::inputClick; });
    };
    ASSERT_TRUE(testing::waitFor([&] { return clicks() == 1; }));
    clipboard.copy(QStringLiteral("a line"), QStringLiteral("tessellon"), false, pid);
    // The window of another application comes in front: a click on ours, behind it, is still ours.
    auto other = window(4, "org.kde.kate", 400, "notes.txt");
    other.frame = QRect(500, 0, 300, 300);
    windows.open(other);
    windows.focus(4);
    pointer.move({20, 20});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(testing::waitFor([&] { return clicks() == 2; }));
    recording->input().finishBursts();
    auto all = events();
    std::erase_if(all, [](const core::Event& event) { return event.kind == Kind::appLaunch || event.appBundle == "xterm" || event.appBundle == "org.kde.kate"; });
    // The typing burst is stamped with its start: where it falls among the others depends on the clock.
    auto recorded = kinds(all);
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{"app.activate", "clipboard.copy", "input.click", "input.click",
                            "input.shortcut", "input.typing", "window.title"}));
    for (const auto& event : all)
        EXPECT_EQ(event.appBundle, "sh.tessellon.Tessellon") << event.kind.rawValue.str();
    EXPECT_EQ(all.front().window, "Tessellon") << "its window is followed as any other";
}

// Our island takes the keyboard without the window manager naming it (it names nothing, or keeps
// the terminal): from that moment what is typed and copied is the island's, under our one id and
// its own title, with no activation of "nothing"; given back, the terminal's again. The widgets'
// front application stays the one the user was in throughout: a widget works over it.
TEST_F(ActivityRecordingTest, WhatIsTypedIntoOurIslandIsItsOwnFromTheMomentItTakesTheKeyboard)
{
    const qint64 pid = QCoreApplication::applicationPid();
    auto main = window(3, "tessellon", pid, "Tessellon");
    main.isOwn = true;
    windows.open(main);
    auto island = window(5, "tessellon", pid, "Tessellon Island");
    island.isOwn = true;
    island.applicationId = QStringLiteral("sh.tessellon.Tessellon");
    struct Case {
        const char* name;
        quint64 frontMeanwhile; // what the window manager names while the island has the keys
        quint64 frontBefore;
    };
    for (const Case& c : {Case{"nothing named", 0, 1}, Case{"terminal still named", 1, 1}, Case{"from our own window", 3, 3}}) {
        SCOPED_TRACE(c.name);
        windows.focus(c.frontBefore);
        const auto before = events().size();
        keys.press(key(0, {}, "a"));
        keys.press(key(0, {}, "b"));
        std::vector<std::optional<std::string>> widgetsHeard;
        recording->onWidgetContext = [&](const std::optional<std::string>&, const std::optional<std::string>& app) {
            widgetsHeard.push_back(app);
        };
        recording->setTypingInOwnPanel(island);
        windows.focus(c.frontMeanwhile);
        for (int i = 0; i < 10; ++i)
            keys.press(key(0, {}, "x"));
        clipboard.setText(QStringLiteral("picked from the history")); // the island's own copy
        EXPECT_TRUE(widgetsHeard.empty()) << "while the island has the keyboard";
        recording->setTypingInOwnPanel(std::nullopt);
        windows.focus(c.frontBefore);
        const std::optional<std::string> frontApp = c.frontBefore == 3 ? "sh.tessellon.Tessellon" : "xterm";
        EXPECT_TRUE(std::all_of(widgetsHeard.begin(), widgetsHeard.end(), [&](const auto& app) { return app == frontApp; }))
            << ::testing::PrintToString(widgetsHeard);
        recording->onWidgetContext = nullptr;
        keys.press(key(0, {}, "c"));
        recording->input().finishBursts();
        ASSERT_TRUE(testing::waitFor([&] { return events().size() > before + 2; }));
        auto all = events();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(before));
        std::vector<std::string> seen;
        for (const auto& event : all) {
            std::string line = event.kind.rawValue.str() + " " + event.appBundle.value_or("(none)") + " " + event.window.value_or("(none)");
            if (event.kind == Kind::inputTyping)
                line += " " + std::to_string(static_cast<int>(*event.payload.at("keystrokes").number()));
            seen.push_back(line);
        }
        const std::string front = c.frontBefore == 3 ? "sh.tessellon.Tessellon Tessellon" : "xterm ~ build";
        std::vector<std::string> expected{"input.typing " + front + " 2"};
        if (c.frontBefore != 3)
            expected.push_back("app.activate sh.tessellon.Tessellon Tessellon Island");
        expected.push_back("clipboard.copy sh.tessellon.Tessellon Tessellon Island");
        expected.push_back("input.typing sh.tessellon.Tessellon Tessellon Island 10");
        if (c.frontBefore != 3)
            expected.push_back("app.activate xterm ~ build");
        expected.push_back("input.typing " + front + " 1");
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(ActivityRecordingTest, ACopyCutAtItsLimitKeepsNoPieceOfASecretTheCutGoesThrough)
{
    // The copy is cut at 2,000 characters, five into the key: too few for the key's rule alone.
    const QString filler(1990, QLatin1Char('a'));
    clipboard.copy(filler + QStringLiteral(" sk-abcdefghijklmnopqrstuvwxyz tail"), QStringLiteral("org.kde.kate"));
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"clipboard.copy"}));
    EXPECT_EQ(*all[0].payload.at("text").string(), filler.toStdString() + " [secret] ");
}

TEST_F(ActivityRecordingTest, APrivateApplicationRecordsOnlyWhatTheRuleAllows)
{
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    windows.focus(3);
    clipboard.copy(QStringLiteral("hunter2"), QStringLiteral("org.keepassxc.KeePassXC"), true);
    keys.press(key(0, {}, "a"));
    keys.press(key(9, {Modifier::control}, "v"));
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    windows.setTitle(3, QStringLiteral("Other.kdbx"));
    recording->input().finishBursts();
    const auto all = events();
    EXPECT_EQ(kinds(all), (std::vector<std::string>{"app.launch", "private.active"}));
    EXPECT_EQ(all[0].appBundle, "xterm"); // launched while the terminal was in front
    EXPECT_FALSE(all[1].window || all[1].appBundle || all[1].pid);
    EXPECT_FALSE(recording->allowedContext());
}

TEST_F(ActivityRecordingTest, AScreenReadingIsRecordedOnlyWhileItsWindowIsStillInFront)
{
    const auto readIn = recording->allowedContext();
    ASSERT_TRUE(readIn);
    const auto shot = [&] { recording->recordShot(QDateTime::currentMSecsSinceEpoch(), *readIn, "switch", "make: all done"); };
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    windows.focus(3);
    shot(); // the reading ends after a switch to a private application
    windows.open(window(4, "org.kde.kate", 400, "notes.txt"));
    windows.focus(4);
    shot(); // or to another window
    windows.focus(1);
    shot(); // back in the window it was taken in
    std::vector<core::Event> shots = events();
    std::erase_if(shots, [](const core::Event& event) { return event.kind != Kind::screenshot; });
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots.front().window, "~ build");
}

TEST_F(ActivityRecordingTest, AMalformedPrivateListKeepsTheDefaultOne)
{
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    windows.focus(3);
    EXPECT_TRUE(recording->recorder().isPrivate());
    defaults.setJSON(QStringLiteral("privateApps"), core::JSONValue(3));
    EXPECT_TRUE(recording->recorder().isPrivate());
}

TEST_F(ActivityRecordingTest, AConcealedCopyKeepsNoText)
{
    clipboard.copy(QStringLiteral("hunter2"), QStringLiteral("xterm"), true);
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"clipboard.copy"}));
    EXPECT_FALSE(all[0].payload.count("text"));
    EXPECT_EQ(all[0].payload.at("concealed"), core::JSONValue(true));
}

// A copy belongs to the application that owns the clipboard, whatever is in front once a slow
// owner has answered; the private rule and the paste's source follow the owner.
struct CopyCase {
    const char* name;
    const char* front;     // the application in front when the read ends: "xterm" or another to open
    const char* owner;     // the owner's application ("" when it names none) and process
    qint64 ownerPid;
    bool stored;
    std::optional<std::string> window; // the stored copy's title
    std::optional<std::string> pasteSource;
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopyOwnerTest : public ActivityRecordingTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyOwnerTest, ACopyBelongsToTheApplicationThatOwnsTheClipboard)
{
    const auto& c = GetParam();
    if (std::string(c.front) != "xterm") {
        windows.open(window(3, c.front, 300, "Passwords.kdbx"));
        windows.focus(3);
    }
    clipboard.copy(QStringLiteral("copied words"), QString::fromUtf8(c.owner), false, c.ownerPid);
    windows.focus(1);
    keys.press(key(9, {Modifier::control, Modifier::shift}, "v"));
    const auto all = events();
    const auto copy = std::find_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::clipboardCopy; });
    const auto paste = std::find_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::clipboardPaste; });
    ASSERT_NE(paste, all.end());
    EXPECT_EQ(paste->payload.count("source_app") ? std::optional(*paste->payload.at("source_app").string()) : std::nullopt, c.pasteSource);
    ASSERT_EQ(copy != all.end(), c.stored);
    if (!c.stored)
        return;
    EXPECT_EQ(copy->window, c.window);
    if (std::string(c.owner).empty()) {
        // Made where it can't be told: never the front application's, and without its text.
        EXPECT_EQ(copy->appBundle, std::nullopt);
        EXPECT_EQ(copy->pid, std::nullopt);
        EXPECT_FALSE(copy->payload.count("text"));
        return;
    }
    EXPECT_EQ(copy->appBundle, std::string(c.owner));
    EXPECT_EQ(copy->pid, std::optional(std::int32_t(c.ownerPid)));
    EXPECT_EQ(copy->payload.at("text"), core::JSONValue("copied words"));
}

INSTANTIATE_TEST_SUITE_P(Owners, CopyOwnerTest,
    ::testing::Values(CopyCase{"MessengerReadAfterTheSwitch", "xterm", "org.telegram.desktop", 700, false, {}, {}},
        CopyCase{"TerminalReadAfterTheSwitchToAPasswordManager", "org.keepassxc.KeePassXC", "xterm", 100, true, {}, "xterm"},
        CopyCase{"TheFrontApplication", "xterm", "xterm", 100, true, "~ build", "xterm"},
        CopyCase{"AnotherProcessOfTheFrontApplication", "xterm", "xterm", 101, true, {}, "xterm"},
        CopyCase{"BrowserReadAfterTheSwitch", "xterm", "firefox", 500, false, {}, {}},
        CopyCase{"AnOwnerThatNamesNoApplication", "gedit", "", 0, true, {}, {}},
        CopyCase{"AnOwnerThatNamesNoApplicationBehindAPrivateOne", "org.keepassxc.KeePassXC", "", 0, false, {}, {}}),
    [](const ::testing::TestParamInfo<CopyCase>& param) { return std::string(param.param.name); });

// Copies in random orders of owners and front windows: an owner that can't be told, one private by
// its process or listed, and a normal one, behind a normal or a private front window. A copy's text
// is kept only under a normal owner it names, never under the front window for an owner it can't
// tell, and nothing of a copy is kept while its context is private.
TEST_F(ActivityRecordingTest, ACopysTextIsKeptOnlyUnderAnOwnerKnownToBeNormal)
{
    struct Owner {
        const char* app;
        qint64 pid;
        bool privateBrowsing, normal;
    };
    const Owner owners[] = {
        {"", 0, false, false},                          // gone, reused, or no process here naming nothing
        {"org.kde.ghostwriter", 600, true, false},      // on a browser engine, started --incognito
        {"org.telegram.desktop", 700, false, false},    // listed
        {"org.kde.kate", 200, false, true},
    };
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 24; ++round) {
        const auto& owner = owners[random() % std::size(owners)];
        const bool privateFront = random() % 2;
        windows.focus(privateFront ? 3 : 1);
        const std::string text = "copy " + std::to_string(round) + " " + std::to_string(random());
        SCOPED_TRACE(std::string(owner.app) + (privateFront ? " behind a private front" : " behind a normal front"));
        const auto before = events().size();
        clipboard.copy(QString::fromStdString(text), QString::fromUtf8(owner.app), false, owner.pid, owner.privateBrowsing);
        auto all = events();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(before));
        std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::clipboardCopy; });
        if (owner.normal) {
            ASSERT_EQ(all.size(), 1u);
            EXPECT_EQ(all[0].appBundle, std::optional<std::string>(owner.app));
            EXPECT_EQ(all[0].payload.at("text"), core::JSONValue(text));
        } else if (std::string(owner.app).empty() && !privateFront) {
            ASSERT_EQ(all.size(), 1u);
            EXPECT_EQ(all[0].appBundle, std::nullopt);
            EXPECT_EQ(all[0].window, std::nullopt);
            EXPECT_FALSE(all[0].payload.count("text"));
        } else {
            EXPECT_TRUE(all.empty());
        }
    }
}

// A browser window whose private state cannot be told (a new Firefox window, titled by the brand
// alone, that its accessibility does not show) may be a private one: what is copied in it is not
// kept, as its title and its clicks' targets are not.
TEST_F(ActivityRecordingTest, ACopyInABrowserWindowThatCannotBeReadIsNotKept)
{
    windows.open(window(5, "firefox", 500, "Mozilla Firefox"));
    windows.focus(5);
    ASSERT_TRUE(testing::waitFor([&] { return !recording->recorder().context.unchecked; }));
    clipboard.copy(QStringLiteral("from the page"), QStringLiteral("firefox"), false, 500);
    clipboard.copy(QStringLiteral("from a tool"), QString());
    for (const auto& event : events())
        EXPECT_NE(event.kind, Kind::clipboardCopy);
}

TEST_F(ActivityRecordingTest, ACopyWithoutTextIsSizedAndKeepsNoText)
{
    clipboard.copyData({QStringLiteral("image/png")}, 1200, QStringLiteral("xterm"), 100);
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"clipboard.copy"}));
    EXPECT_EQ(all[0].payload.at("bytes"), core::JSONValue(1200));
    EXPECT_EQ(all[0].payload.at("types"), core::JSONValue::array({"image/png"}));
    EXPECT_FALSE(all[0].payload.count("text"));
}

// A clipboard manager (parcellite, or the owner GTK hands a leaving program's copy to) takes the
// clipboard back when its owner leaves and offers the copy again: a text once withheld (a private
// copy, or one whose source can't be told) stays withheld whoever offers it later, and a manager is
// never a copy's source. Orders of copies, each step's stored copy checked.
struct OfferedAgainStep {
    enum Who { normal, messenger, incognito, unknown, manager, managerNamed };
    Who who;
    const char* text;
    std::optional<std::string> keptUnder; // the stored copy's application when it keeps its text
    bool stored = true;                   // a copy event is stored at all
};

struct OfferedAgainCase {
    const char* name;
    std::vector<OfferedAgainStep> steps;
};

void PrintTo(const OfferedAgainCase& c, std::ostream* out)
{
    *out << c.name;
}

class OfferedAgainTest : public ActivityRecordingTest, public ::testing::WithParamInterface<OfferedAgainCase> {};

TEST_P(OfferedAgainTest, ATextOnceWithheldStaysWithheldWhoeverOffersIt)
{
    using Step = OfferedAgainStep;
    for (const auto& step : GetParam().steps) {
        const QString text = QString::fromUtf8(step.text);
        SCOPED_TRACE(std::string(step.text) + " by " + std::to_string(int(step.who)));
        const auto before = events().size();
        switch (step.who) {
        case Step::normal: clipboard.copy(text, QStringLiteral("org.kde.kate"), false, 200); break;
        case Step::messenger: clipboard.copy(text, QStringLiteral("org.telegram.desktop"), false, 700); break;
        case Step::incognito: clipboard.copy(text, QStringLiteral("chromium"), false, 800, true); break;
        case Step::unknown: clipboard.copy(text, QString()); break;
        case Step::manager: clipboard.offerAgain(text); break;
        case Step::managerNamed: clipboard.offerAgain(text, QStringLiteral("parcellite"), 900); break;
        }
        auto all = events();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(before));
        std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::clipboardCopy; });
        ASSERT_EQ(all.size(), step.stored ? 1u : 0u);
        if (!step.stored)
            continue;
        EXPECT_NE(all[0].appBundle, std::optional<std::string>("parcellite"));
        if (step.keptUnder) {
            EXPECT_EQ(all[0].appBundle, step.keptUnder);
            EXPECT_EQ(all[0].payload.at("text"), core::JSONValue(step.text));
        } else {
            EXPECT_FALSE(all[0].payload.count("text"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, OfferedAgainTest,
    ::testing::Values(
        OfferedAgainCase{"APrivateCopyThenTheManager",
            {{OfferedAgainStep::messenger, "door code 4417", {}, false}, {OfferedAgainStep::manager, "door code 4417", {}},
                {OfferedAgainStep::managerNamed, "door code 4417", {}}}},
        OfferedAgainCase{"AnIncognitoCopyThenTheManagerThenANormalWindow",
            {{OfferedAgainStep::incognito, "statement 0815", {}, false}, {OfferedAgainStep::managerNamed, "statement 0815", {}},
                {OfferedAgainStep::normal, "statement 0815", {}}}},
        OfferedAgainCase{"ACopyOfUnknownSourceThenTheManagerThenANormalWindow",
            {{OfferedAgainStep::unknown, "pin 5150", {}}, {OfferedAgainStep::manager, "pin 5150", {}},
                {OfferedAgainStep::normal, "pin 5150", {}}}},
        OfferedAgainCase{"ANormalCopyThenTheManager",
            {{OfferedAgainStep::normal, "release notes", "org.kde.kate"}, {OfferedAgainStep::managerNamed, "release notes", "org.kde.kate"},
                {OfferedAgainStep::normal, "release notes", "org.kde.kate"}}},
        OfferedAgainCase{"ANormalCopyThenAPrivateOneOfTheSameTextThenTheManager",
            {{OfferedAgainStep::normal, "see you at nine", "org.kde.kate"}, {OfferedAgainStep::messenger, "see you at nine", {}, false},
                {OfferedAgainStep::managerNamed, "see you at nine", {}}, {OfferedAgainStep::normal, "see you at nine", {}}}},
        OfferedAgainCase{"ADifferentTextFromTheManager",
            {{OfferedAgainStep::messenger, "door code 4417", {}, false}, {OfferedAgainStep::managerNamed, "from the history", {}},
                {OfferedAgainStep::normal, "another line", "org.kde.kate"}}}),
    [](const ::testing::TestParamInfo<OfferedAgainCase>& param) { return std::string(param.param.name); });

// What is remembered of a withheld text is a digest under a key drawn for the session: another
// session's key gives another digest, the digest holds nothing of the text, and the next session
// keeps a normal copy of a text the last one withheld.
TEST_F(ActivityRecordingTest, AWithheldTextIsRememberedByADigestForTheSessionOnly)
{
    const std::string text = "door code 4417 door code 4417 door code 4417";
    CopiedTexts one, two;
    EXPECT_EQ(one.digest(text), one.digest(text));
    EXPECT_NE(one.digest(text), two.digest(text));
    EXPECT_EQ(one.digest(text).size(), 32);
    EXPECT_FALSE(one.digest(text).contains("door"));
    one.withhold(text);
    EXPECT_TRUE(one.isWithheld(text));
    EXPECT_FALSE(two.isWithheld(text));
    // Past what it remembers, it withholds every text rather than forget one.
    two.keep("kept words", "org.kde.kate");
    for (std::size_t i = 0; i < CopiedTexts::withheldRemembered; ++i)
        two.withhold(std::to_string(i));
    EXPECT_TRUE(two.isWithheld("0"));
    EXPECT_FALSE(two.isWithheld(text));
    two.withhold(text);
    EXPECT_TRUE(two.isWithheld("never copied"));
    EXPECT_EQ(two.keptUnder("kept words"), std::nullopt);

    clipboard.copy(QString::fromStdString(text), QStringLiteral("org.telegram.desktop"), false, 700);
    clipboard.copy(QString::fromStdString(text), QStringLiteral("org.kde.kate"), false, 200);
    recording->stop();
    recording.reset();
    recording = std::make_unique<ActivityRecording>(
        RecordingPlatform{keys, pointer, idle, clipboard, windows, session, &applications, nullptr,
            [] { return std::make_unique<platform::FakeAccessibility>(); }},
        defaults, database);
    recording->start(std::string("dev"), true);
    clipboard.copy(QString::fromStdString(text), QStringLiteral("org.kde.kate"), false, 200);
    auto all = events();
    std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::clipboardCopy; });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].payload.count("text"));
    EXPECT_EQ(all[1].payload.at("text"), core::JSONValue(text));
}

// Copies, managers offering texts again and fronts in random orders, from a seed per run: a text
// is stored only from a normal owner that names its application, or from a manager offering a
// text stored before, and never once it was copied privately or from a source that can't be told;
// a manager is never a stored copy's application; a normal copy of a text never withheld keeps it.
TEST_F(ActivityRecordingTest, OwnersCopiesAndManagersInRandomOrders)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    struct Owner {
        const char* app;
        qint64 pid;
        bool privateBrowsing, normal, manager;
    };
    const Owner owners[] = {
        {"", 0, false, false, false},
        {"chromium", 800, true, false, false},
        {"org.telegram.desktop", 700, false, false, false},
        {"org.kde.kate", 200, false, true, false},
        {"xterm", 100, false, true, false},
        {"parcellite", 900, false, false, true},
        {"", 0, false, false, true},
    };
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    const std::string texts[] = {"alpha words", "bravo words", "charlie words", "delta words", "echo words"};
    std::set<std::string> withheld, stored;
    for (int round = 0; round < 60; ++round) {
        const auto& owner = owners[random() % std::size(owners)];
        const std::string text = texts[random() % std::size(texts)];
        const bool privateFront = random() % 4 == 0;
        windows.focus(privateFront ? 3 : 1);
        SCOPED_TRACE(std::to_string(round) + ": " + text + " by " + (owner.app[0] ? owner.app : "?") + (owner.manager ? " (manager)" : "")
            + (privateFront ? " behind a private front" : ""));
        const auto before = events().size();
        if (owner.manager)
            clipboard.offerAgain(QString::fromStdString(text), QString::fromUtf8(owner.app), owner.pid);
        else
            clipboard.copy(QString::fromStdString(text), QString::fromUtf8(owner.app), false, owner.pid, owner.privateBrowsing);
        auto all = events();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(before));
        std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::clipboardCopy; });
        const bool keeps = !all.empty() && all[0].payload.count("text");
        EXPECT_EQ(keeps, !withheld.count(text) && (owner.normal || (owner.manager && stored.count(text))));
        if (keeps) {
            EXPECT_NE(all[0].appBundle, std::optional<std::string>("parcellite"));
            EXPECT_NE(all[0].appBundle, std::nullopt);
            stored.insert(text);
        } else {
            withheld.insert(text);
        }
    }
}

TEST_F(ActivityRecordingTest, ClicksCarryTheirTarget)
{
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(testing::waitFor([&] { return recording->recorder().bufferedCount() > 0; }));
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"input.click"}));
    EXPECT_EQ(all[0].payload.at("target"), core::JSONValue::object({{"role", "AXButton"}, {"title", "Run"}}));
    EXPECT_EQ(all[0].payload.at("x"), core::JSONValue(10));
}

// A process that shows nothing to the accessibility service (a terminal) is not asked for the
// elements of its clicks again until it registers there: the click after that gets its element.
TEST_F(ActivityRecordingTest, AProcessIsAskedForElementsAgainOnceItRegisters)
{
    windows.open(window(4, "late", 400, "late window"));
    windows.focus(4);
    ASSERT_TRUE(testing::waitFor([&] { return made.load() != nullptr && recording->recorder().context.pid == 400; }));
    const auto before = recording->recorder().bufferedCount();
    pointer.move({10, 10});
    const auto click = [&](std::size_t recorded) {
        pointer.press(1, QDateTime::currentMSecsSinceEpoch());
        return testing::waitFor([&] { return recording->recorder().bufferedCount() >= before + recorded; });
    };
    ASSERT_TRUE(click(1));
    EXPECT_EQ(made.load()->elementRequests(), 1);
    ASSERT_TRUE(click(2));
    EXPECT_EQ(made.load()->elementRequests(), 1) << "asked again of a process known to show nothing";
    platform::AccessibleElement frame, field;
    frame.role = QStringLiteral("AXWindow");
    field.role = QStringLiteral("AXTextField");
    field.name = QStringLiteral("Command");
    field.frame = QRect(0, 0, 100, 100);
    field.depth = 1;
    made.load()->setWindow(400, {frame, field});
    ASSERT_TRUE(click(3));
    auto all = events();
    std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::inputClick; });
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"input.click", "input.click", "input.click"}));
    EXPECT_FALSE(all[0].payload.count("target"));
    EXPECT_FALSE(all[1].payload.count("target"));
    ASSERT_TRUE(all[2].payload.count("target"));
    EXPECT_EQ(all[2].payload.at("target"), core::JSONValue::object({{"role", "AXTextField"}, {"title", "Command"}}));
    EXPECT_EQ(all[2].appBundle, "late");
}

// A click is recorded against what was there when it was heard: a change that comes before the
// main thread takes the click in (clicks in a run wait for their batch) applies only after it.
struct ClickOrderCase {
    const char* name;
    std::function<void(platform::FakeWindowTracker&, platform::Defaults&)> change;
};

void PrintTo(const ClickOrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClickOrderTest : public ActivityRecordingTest, public ::testing::WithParamInterface<ClickOrderCase> {};

TEST_P(ClickOrderTest, AClickIsRecordedAgainstWhatWasThereWhenItWasHeard)
{
    // A terminal that shows nothing to the accessibility service: its clicks wait for nothing.
    windows.open(window(7, "xterm", 700, "~ build"));
    windows.focus(7);
    ASSERT_TRUE(testing::waitFor([&] { return recording->recorder().context.pid == 700; }));
    const auto before = recording->recorder().bufferedCount();
    pointer.move({10, 10});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first click of a run is taken in at once, the next waits for the batch.
    pointer.press(1, now);
    ASSERT_TRUE(testing::waitFor([&] { return recording->recorder().bufferedCount() > before; }));
    pointer.press(3, now + 500);
    GetParam().change(windows, defaults);
    recording->flush();
    core::EventStore store(database);
    auto all = store.events(0, std::numeric_limits<std::int64_t>::max());
    std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::inputClick; });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].payload.at("button"), core::JSONValue("right"));
    EXPECT_EQ(all[1].appBundle, "xterm");
    EXPECT_EQ(all[1].window, "~ build");
}

INSTANTIATE_TEST_SUITE_P(Changes, ClickOrderTest,
    ::testing::Values(
        ClickOrderCase{"TheWindowRetitled",
            [](platform::FakeWindowTracker& windows, platform::Defaults&) { windows.setTitle(7, QStringLiteral("~ secret plans")); }},
        ClickOrderCase{"AnotherWindowInFront",
            [](platform::FakeWindowTracker& windows, platform::Defaults&) {
                windows.open(window(6, "xterm", 600, "~ other"));
                windows.focus(6);
            }},
        ClickOrderCase{"TheApplicationMadePrivate",
            [](platform::FakeWindowTracker&, platform::Defaults& defaults) {
                defaults.setStringList(QStringLiteral("privateApps"), {QStringLiteral("xterm")});
            }},
        ClickOrderCase{"TheRecordingTurnedOff",
            [](platform::FakeWindowTracker&, platform::Defaults& defaults) {
                defaults.setBool(QStringLiteral("recordsActivity"), false);
            }}),
    [](const ::testing::TestParamInfo<ClickOrderCase>& param) { return std::string(param.param.name); });

// A double click at a cold start, while the accessibility answers slowly: each click gets its
// element, and the first is recorded first.
TEST_F(ActivityRecordingTest, ADoubleClickIsRecordedInOrderWithBothTargets)
{
    lookupDelayMs = 150;
    pointer.move({10, 10});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pointer.press(1, now);
    pointer.press(1, now + 80);
    EXPECT_TRUE(testing::waitFor([&] { return recording->recorder().bufferedCount() >= 2; }));
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"input.click", "input.click"}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(all[i].payload.at("count"), core::JSONValue(int(i + 1)));
        EXPECT_EQ(all[i].payload.at("target"), core::JSONValue::object({{"role", "AXButton"}, {"title", "Run"}}));
    }
}

// The element is asked for when the click is heard; when the click is handed over after another
// application came to the front, an element of the first one is not kept.
TEST_F(ActivityRecordingTest, AClickThatSwitchedApplicationsKeepsNoTarget)
{
    windows.open(window(2, "gedit", 200, "notes.txt"));
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    windows.focus(2);
    EXPECT_TRUE(testing::waitFor([&] { return recording->recorder().bufferedCount() > 0; }));
    const auto all = events();
    const auto click = std::find_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::inputClick; });
    ASSERT_NE(click, all.end());
    EXPECT_EQ(click->appBundle, "gedit");
    EXPECT_FALSE(click->payload.count("target"));
}

// A click belongs to the window under the pointer when it is heard, whatever the recording still
// takes to be in front: one on a private application's window just after switching to it is
// never stored; one on another application's window is that application's, without a target.
TEST_F(ActivityRecordingTest, AClickBelongsToTheWindowUnderThePointer)
{
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    windows.focus(3);
    windows.focus(1);
    windows.open(window(2, "gedit", 200, "notes.txt"));
    pointer.press(3, QDateTime::currentMSecsSinceEpoch() + 5000);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(100));
    int clicks = 0;
    for (const auto& event : events()) {
        if (event.kind != Kind::inputClick)
            continue;
        ++clicks;
        EXPECT_EQ(event.payload.at("button"), core::JSONValue("right")) << "a click on the private window was stored";
        EXPECT_EQ(event.appBundle, "gedit");
        EXPECT_EQ(event.window, "notes.txt");
        EXPECT_FALSE(event.payload.count("target"));
    }
    EXPECT_EQ(clicks, 1);
}

// A window private only by its process (a program on a browser engine started with --incognito; a
// browser's window with no process here, over TCP or through a relay, with or without a class):
// the user clicks it while another window is in front, then brings it to the front, types and
// clicks there. Nothing is stored with its title, its window's clicks are not stored at all; the
// same windows without the process's fact are recorded whole. Random titles per run.
TEST_F(ActivityRecordingTest, AWindowPrivateByItsProcessIsPrivateToEveryReader)
{
    struct Case {
        const char* what;
        const char* app;
        qint64 pid;
        const char* title;
    };
    const Case cases[] = {
        {"a program on a browser engine started with --incognito", "org.kde.ghostwriter", 600, "Draft %1 - ghostwriter"},
        {"a browser's window over TCP under a class of its own", "WorkChrome", 0, "Konto %1 - Chromium"},
        {"a window over TCP that names nothing", "", 0, "Konto %1 - Chromium"},
    };
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    quint64 id = 10;
    for (const bool privately : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (privately ? ", private" : ", normal"));
            const std::string canary = "c" + std::to_string(random() % 1000000000u) + "x";
            const std::string title = QString::fromUtf8(c.title).arg(QString::fromStdString(canary)).toStdString();
            auto shown = window(++id, c.app, c.pid, title.c_str());
            shown.privateBrowsing = privately;
            windows.focus(1);
            const auto before = events().size();
            // Behind the front window, under the pointer.
            windows.open(shown);
            windows.focus(1);
            pointer.move({10, 10});
            pointer.press(1, QDateTime::currentMSecsSinceEpoch());
            testing::waitFor([] { return false; }, std::chrono::milliseconds(50));
            // In front.
            windows.focus(id);
            keys.press(key(0, {}, "a"));
            keys.press(key(0, {}, "b"));
            pointer.press(3, QDateTime::currentMSecsSinceEpoch());
            testing::waitFor([] { return false; }, std::chrono::milliseconds(50));
            windows.focus(1);
            // Copied there, read once the user is back in front of the terminal.
            clipboard.copy(QString::fromStdString(canary), QString::fromUtf8(c.app), false, c.pid, privately);
            auto all = events();
            all.erase(all.begin(), all.begin() + std::ptrdiff_t(before));
            int clicks = 0, titledClicks = 0, titledTyping = 0;
            for (const auto& event : all) {
                if (privately) {
                    EXPECT_NE(event.window.value_or(""), title) << event.kind.rawValue.str();
                    EXPECT_FALSE(event.kind == Kind::clipboardCopy && event.payload.count("text")) << "the copy kept its text";
                }
                clicks += event.kind == Kind::inputClick;
                titledClicks += event.kind == Kind::inputClick && event.window == std::optional(title);
                titledTyping += event.kind == Kind::inputTyping && event.window == std::optional(title);
            }
            if (privately) {
                EXPECT_EQ(clicks, 0);
            } else {
                EXPECT_EQ(titledClicks, 2);
                EXPECT_EQ(titledTyping, 1);
            }
            windows.close(id);
        }
    }
}

// Clicks in a run on a window behind the front one each carry that window as it is when heard:
// the listener keeps the texts of the last window clicked, and a new title, or another window
// there, is read again.
struct ClickRunCase {
    const char* name;
    std::function<void(platform::FakeWindowTracker&)> betweenClicks;
    const char* app;
    const char* title;
};

void PrintTo(const ClickRunCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClickRunTest : public ActivityRecordingTest, public ::testing::WithParamInterface<ClickRunCase> {};

TEST_P(ClickRunTest, EachClickCarriesTheWindowAsItIsWhenHeard)
{
    windows.open(window(2, "gedit", 200, "notes.txt"));
    windows.focus(1);
    pointer.move({10, 10});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pointer.press(1, now);
    GetParam().betweenClicks(windows);
    pointer.press(3, now + 500);
    recording->flush();
    std::vector<core::Event> clicks;
    for (auto& event : events()) {
        if (event.kind == Kind::inputClick)
            clicks.push_back(std::move(event));
    }
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].appBundle, "gedit");
    EXPECT_EQ(clicks[0].window, "notes.txt");
    EXPECT_EQ(clicks[1].appBundle, GetParam().app);
    EXPECT_EQ(clicks[1].window, GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Runs, ClickRunTest,
    ::testing::Values(
        ClickRunCase{"Unchanged", [](platform::FakeWindowTracker&) {}, "gedit", "notes.txt"},
        ClickRunCase{"Retitled", [](platform::FakeWindowTracker& windows) { windows.setTitle(2, QStringLiteral("plans.txt")); },
            "gedit", "plans.txt"},
        ClickRunCase{"AnotherWindowThere",
            [](platform::FakeWindowTracker& windows) { windows.open(window(4, "org.gnome.Calculator", 400, "notes.txt")); },
            "org.gnome.Calculator", "notes.txt"}),
    [](const ::testing::TestParamInfo<ClickRunCase>& param) { return std::string(param.param.name); });

// A minimised window keeps its place and frame: a click there lands on the window beneath it,
// here a private one.
TEST_F(ActivityRecordingTest, AClickUnderAMinimisedWindowBelongsToTheWindowBeneath)
{
    windows.open(window(3, "org.keepassxc.KeePassXC", 300, "Passwords.kdbx"));
    windows.open(window(2, "gedit", 200, "notes.txt"));
    windows.setShown(2, false);
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    windows.focus(3);
    windows.focus(1);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(100));
    for (const auto& event : events())
        EXPECT_NE(event.kind, Kind::inputClick) << "stored with " << event.appBundle.value_or("no application");
}

// A click still waiting for its element when the recording stops is recorded, without it, before
// the stop.
TEST_F(ActivityRecordingTest, AClickWaitingForItsElementIsRecordedBeforeTheStop)
{
    lookupDelayMs = 300;
    pointer.move({10, 10});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    recording->stop();
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"input.click", "recorder.stop"}));
    EXPECT_FALSE(all[0].payload.count("target"));
    EXPECT_EQ(all[0].payload.at("x"), core::JSONValue(10));
}

TEST_F(ActivityRecordingTest, LockSleepAndIdleMakeTheUserAway)
{
    session.set(Session::Reason::Locked, true);
    EXPECT_TRUE(recording->isAway());
    EXPECT_FALSE(recording->allowedContext());
    session.set(Session::Reason::Locked, false);
    EXPECT_TRUE(recording->allowedContext());
    session.set(Session::Reason::Asleep, true);
    session.set(Session::Reason::Asleep, false);
    session.set(Session::Reason::Inactive, true);
    session.set(Session::Reason::Inactive, false);
    const auto all = events();
    EXPECT_EQ(kinds(all), (std::vector<std::string>{"screen.lock", "screen.unlock", "system.sleep", "system.wake",
                              "screen.lock", "screen.unlock"}));
    EXPECT_EQ(all[0].payload.at("reason"), core::JSONValue("lock"));
    EXPECT_EQ(all[4].payload.at("reason"), core::JSONValue("session"));
    EXPECT_EQ(all[1].window, "~ build");
}

TEST_F(ActivityRecordingTest, APrivateBrowserWindowStaysPrivateAfterUnlockAndWake)
{
    windows.open(window(5, "firefox", 500, "Bank \u2014 Mozilla Firefox Private Browsing"));
    windows.focus(5);
    EXPECT_TRUE(recording->recorder().isPrivate());
    for (const auto reason : {Session::Reason::Locked, Session::Reason::Asleep}) {
        session.set(reason, true);
        session.set(reason, false);
        EXPECT_TRUE(recording->recorder().isPrivate());
        EXPECT_FALSE(recording->allowedContext());
        keys.press(key(9, {Modifier::control}, "v"));
    }
    testing::waitFor([] { return false; }, std::chrono::milliseconds(500)); // the address look-ups answer
    EXPECT_TRUE(recording->recorder().isPrivate());
    for (const auto& event : events()) {
        if (event.kind == Kind::appLaunch)
            continue; // while the terminal was in front
        EXPECT_FALSE(event.kind.rawValue.rfind("input.", 0) == 0 || event.kind.rawValue.rfind("clipboard.", 0) == 0)
            << event.kind.rawValue;
        EXPECT_FALSE(event.window || event.url) << event.kind.rawValue;
    }
}

// Closing its last window does not end an application (Tessellon's own feedback window, say): it
// has quit when its process ends.
TEST_F(ActivityRecordingTest, AnApplicationQuitsWhenItsProcessEndsNotWithItsLastWindow)
{
    QProcess app;
    app.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(app.waitForStarted());
    for (int round = 0; round < 3; ++round) {
        windows.open(window(7, "org.example.Feedback", app.processId(), "Feedback"));
        windows.focus(7);
        windows.close(7);
    }
    // Once the last window has closed, an activation of no application may say that nothing is in
    // front, before or after the quit: it is not the application's.
    const auto ofTheApplication = [this] {
        auto all = events();
        std::erase_if(all, [](const core::Event& event) { return event.kind == Kind::appActivate && !event.appBundle && !event.window; });
        return all;
    };
    EXPECT_EQ(kinds(ofTheApplication()), (std::vector<std::string>{"app.launch", "app.activate", "app.activate", "app.activate"}));
    // The order a loaded machine gave: nothing in front is stored first, then the process ends.
    EXPECT_TRUE(testing::waitFor([&] { return events().size() == 5; }));
    app.kill();
    app.waitForFinished();
    EXPECT_TRUE(testing::waitFor([&] { return kinds(ofTheApplication()).size() == 5; }));
    const auto all = ofTheApplication();
    ASSERT_EQ(kinds(all).back(), "app.quit");
    EXPECT_EQ(all.back().payload.at("bundle"), core::JSONValue("org.example.Feedback"));
}

// The front window closes and nothing else takes the focus: what follows belongs to no window.
TEST_F(ActivityRecordingTest, TheContextLeavesAClosedWindow)
{
    windows.close(1);
    EXPECT_FALSE(recording->recorder().context.bundle || recording->recorder().context.window);
    keys.press(key(0, {}, "a"));
    recording->input().finishBursts();
    const auto all = events();
    const auto typing = std::find_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::inputTyping; });
    ASSERT_NE(typing, all.end());
    EXPECT_FALSE(typing->appBundle || typing->window);
}

// The front window closes with nothing else on the desktop, then a window of the same application
// takes the front: its stretch ends where the window went (a stretch of no application follows),
// and the new window is taken up afresh, its privacy decided by itself, not by the one before.
TEST_F(ActivityRecordingTest, AWindowAfterNothingInFrontIsTakenUpAfresh)
{
    struct Case {
        const char* what;
        platform::WindowInfo before;
        platform::WindowInfo after;
        bool afterIsPrivate;
    };
    auto neverRemembers = window(32, "firefox", 301, "Start page \u2014 Mozilla Firefox");
    neverRemembers.privateBrowsing = true;
    const Case cases[] = {
        {"a terminal, the next one in another process", window(10, "xterm", 110, "~ old shell"),
            window(11, "xterm", 111, "~ new shell"), false},
        {"a terminal, the next one in the same process under the same X id", window(12, "xterm", 112, "~ old shell"),
            window(12, "xterm", 112, "~ new shell"), false},
        {"a browser's private window of the same process", window(30, "firefox", 300, "News \u2014 Mozilla Firefox"),
            window(31, "firefox", 300, "Secret page \u2014 Mozilla Firefox Private Browsing"), true},
        {"a browser whose profile never remembers history", window(30, "firefox", 300, "News \u2014 Mozilla Firefox"),
            neverRemembers, true},
    };
    const auto isBlank = [](const core::Event& event) { return event.kind == Kind::appActivate && !event.appBundle; };
    const auto isTakenUp = [](const core::Event& event) {
        return event.kind == Kind::privateActive || (event.kind == Kind::appActivate && event.appBundle);
    };
    std::int64_t from = 0;
    const auto since = [&](std::int64_t ts) {
        auto all = events();
        std::erase_if(all, [&](const core::Event& event) { return event.ts < ts; });
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        windows.open(c.before);
        windows.focus(c.before.id);
        ASSERT_TRUE(testing::waitFor([&] {
            const auto all = since(from);
            return std::any_of(all.begin(), all.end(), [&](const core::Event& event) {
                return event.kind == Kind::appActivate && event.appBundle == c.before.applicationId.toStdString();
            });
        }));
        keys.press(key(0, {}, "a"));
        windows.close(c.before.id);
        ASSERT_TRUE(testing::waitFor([&] {
            const auto all = since(from);
            return std::any_of(all.begin(), all.end(), isBlank);
        })) << "nothing in front is stored";
        keys.press(key(0, {}, "b"));
        windows.open(c.after);
        windows.focus(c.after.id);
        ASSERT_TRUE(testing::waitFor([&] {
            const auto all = since(from);
            const auto blank = std::find_if(all.begin(), all.end(), isBlank);
            return std::find_if(blank, all.end(), isTakenUp) != all.end();
        })) << "the new window is taken up";
        keys.press(key(0, {}, "c"));
        recording->input().finishBursts();
        EXPECT_EQ(recording->recorder().isPrivate(), c.afterIsPrivate);

        const auto all = since(from);
        const auto blank = std::find_if(all.begin(), all.end(), isBlank);
        std::string told;
        for (const auto& event : all)
            told += event.kind.rawValue.str() + " " + event.appBundle.value_or("-") + " " + event.window.value_or("-") + " "
                + std::to_string(event.ts) + "\n";
        SCOPED_TRACE(told);
        const auto taken = std::find_if(blank, all.end(), isTakenUp);
        ASSERT_NE(taken, all.end());
        EXPECT_FALSE(blank->window || blank->url || blank->pid);
        EXPECT_EQ(taken->kind, c.afterIsPrivate ? Kind::privateActive : Kind::appActivate);
        const std::string afterTitle = c.after.title.toStdString();
        // The closed window's stretches end where it went; nothing runs until the next is taken up.
        const auto now = QDateTime::currentMSecsSinceEpoch();
        const auto spans = core::deriveSpans(all, now);
        ASSERT_FALSE(spans.empty());
        for (const auto& span : spans) {
            if (span.start < blank->ts) {
                EXPECT_EQ(span.appBundle, c.before.applicationId.toStdString());
                EXPECT_LE(span.end, blank->ts);
            } else {
                EXPECT_GE(span.start, taken->ts) << "a stretch while nothing was in front";
            }
        }
        EXPECT_EQ(spans.back().appBundle, c.afterIsPrivate ? std::nullopt : std::optional(c.after.applicationId.toStdString()));
        EXPECT_EQ(spans.back().end, now);
        // In the store's order: typed in the closed window, with nothing in front, in the new one.
        for (auto event = all.begin(); event != all.end(); ++event) {
            if (event->kind != Kind::inputTyping)
                continue;
            if (event > taken) {
                EXPECT_EQ(event->window, c.afterIsPrivate ? std::nullopt : std::optional(afterTitle));
                EXPECT_EQ(event->pid, c.afterIsPrivate ? std::nullopt : std::optional(std::int32_t(c.after.pid)));
            } else if (event > blank) {
                EXPECT_FALSE(event->appBundle || event->window) << "typed with nothing in front";
            } else {
                EXPECT_EQ(event->window, c.before.title.toStdString());
            }
        }
        windows.close(c.after.id);
        ASSERT_TRUE(testing::waitFor([&] {
            const auto later = since(taken->ts + 1);
            return std::any_of(later.begin(), later.end(), isBlank);
        }));
        from = QDateTime::currentMSecsSinceEpoch();
    }
}

// A window manager switches through "nothing in front": the recorder still closes the burst
// there (keys typed then belong to no window), but the widgets hear "nothing" only when no window
// follows it at once.
TEST_F(ActivityRecordingTest, NothingInFrontBetweenTwoWindowsReachesTheWidgetsOnlyWhenItStays)
{
    std::vector<std::optional<std::string>> heard;
    recording->onWidgetContext = [&](const std::optional<std::string>&, const std::optional<std::string>& app) {
        heard.push_back(app);
    };
    windows.open(window(2, "org.kde.kate", 200, "notes.txt"));
    windows.focus(0);
    keys.press(key(0, {}, "a"));
    windows.focus(2);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"org.kde.kate"}));
    const auto all = events();
    const auto typing = std::find_if(all.begin(), all.end(), [](const core::Event& event) { return event.kind == Kind::inputTyping; });
    ASSERT_NE(typing, all.end());
    EXPECT_FALSE(typing->appBundle || typing->window);

    heard.clear();
    windows.focus(0);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(testing::waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{std::nullopt}));
}

// Nothing of a browser window is stored until it is known not to be private, in any language:
// its private state from its title and what it shows through accessibility, unknown counting as
// private. The window is switched to, typed, clicked and copied in.
struct BrowserWindowCase {
    const char* what;
    const char* app;
    const char* title;
    std::optional<platform::BrowserWindow> shows;
    bool recorded;
};

class BrowserWindowTest : public ActivityRecordingTest, public ::testing::WithParamInterface<BrowserWindowCase> {};

TEST_P(BrowserWindowTest, NothingOfAWindowIsStoredUntilItIsKnownNotToBePrivate)
{
    const auto& entry = GetParam();
    browserShows.set(500, entry.shows);
    platform::WindowInfo browser = window(5, entry.app, 500, entry.title);
    browser.frame = QRect(500, 0, 400, 300);
    windows.open(browser);
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 200));
    keys.press(key(0, {}, "a"));
    pointer.move({600, 100});
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    clipboard.copy(QStringLiteral("Kontonummer 1234"), QString::fromUtf8(entry.app));
    recording->input().finishBursts();
    testing::waitFor([] { return false; }, std::chrono::milliseconds(100));
    std::vector<std::string> stored;
    for (const auto& event : events()) {
        if (event.appBundle == entry.app)
            stored.push_back(event.kind.rawValue.str());
        EXPECT_FALSE(event.url && event.url->find("bank.example") != std::string::npos && !entry.recorded) << event.kind.rawValue;
    }
    if (entry.recorded) {
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, (std::vector<std::string>{"app.activate", "browser.url", "clipboard.copy", "input.click", "input.typing",
                              "window.title"}));
    } else {
        EXPECT_TRUE(stored.empty()) << stored.size() << " events of the window, the first " << stored.front();
    }
}

platform::BrowserWindow shows(std::optional<const char*> address, const char* name, bool indicator = false)
{
    return {address ? std::optional(QString::fromUtf8(*address)) : std::nullopt, QString::fromUtf8(name), indicator};
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserWindowTest,
    ::testing::Values(
        BrowserWindowCase{"a normal Firefox window in German", "firefox-esr", "Kontoauszug — Mozilla Firefox",
            shows("bank.example/konto", "Kontoauszug — Mozilla Firefox"), true},
        BrowserWindowCase{"a private Firefox window in German", "firefox-esr", "Kontoauszug — Mozilla Firefox Privater Modus",
            shows("bank.example/konto", "Kontoauszug — Mozilla Firefox Privater Modus", true), false},
        BrowserWindowCase{"a private Firefox window in French", "firefox", "Relevé — Navigation privée de Mozilla Firefox",
            shows("bank.example/konto", "Relevé — Navigation privée de Mozilla Firefox", true), false},
        BrowserWindowCase{"a private Firefox window in a language not listed", "firefox", "Estratto — Mozilla Firefox Navigazione anonima",
            shows("bank.example/konto", "Estratto — Mozilla Firefox Navigazione anonima", true), false},
        BrowserWindowCase{"a new Firefox window before its accessibility shows", "firefox", "Mozilla Firefox", std::nullopt, false},
        BrowserWindowCase{"a normal Chromium window in German", "chromium", "Kontoauszug - Chromium",
            shows("bank.example/konto", "Kontoauszug - Chromium"), true},
        BrowserWindowCase{"a Chromium incognito window in German", "chromium", "Kontoauszug - Chromium",
            shows("bank.example/konto", "Kontoauszug - Chromium (anonym)"), false},
        BrowserWindowCase{"a Chromium incognito window in a language not listed", "chromium", "Estratto - Chromium",
            shows("bank.example/konto", "Estratto - Chromium (in incognito)"), false},
        BrowserWindowCase{"a Chromium window that can't be read", "chromium", "Kontoauszug - Chromium", std::nullopt, false}),
    [](const ::testing::TestParamInfo<BrowserWindowCase>& param) {
        std::string name;
        for (const char c : std::string(param.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// While private sites are set, a browser window stores nothing until its address is read and is
// not one of them: an address shown through a page's source or reader view is that page's; a
// window whose field can't be read, or holds a search being typed, may show any site; so may one
// whose field shows nothing or about:blank (a pop-up a page opened and wrote itself, which Firefox
// shows with an empty field until it names the opener's address, if ever).
struct SiteCase {
    const char* what;
    const char* app;
    const char* title;
    platform::BrowserWindow shows;
    bool recorded;
};

class PrivateSiteTest : public ActivityRecordingTest, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(PrivateSiteTest, NothingOfAWindowIsStoredUnlessItsAddressIsReadAndNotPrivate)
{
    const auto& entry = GetParam();
    defaults.setStringList(QStringLiteral("privateSites"), {QStringLiteral("bank.example")});
    browserShows.set(500, entry.shows);
    windows.open(window(5, entry.app, 500, entry.title));
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 700));
    keys.press(key(0, {}, "a"));
    // A browser's tree names its window as the new title once the title changed.
    auto renamed = entry.shows;
    if (renamed.name == QString::fromUtf8(entry.title))
        renamed.name = QStringLiteral("Kontoauszug 2 \u2014 Mozilla Firefox");
    browserShows.set(500, renamed);
    windows.setTitle(5, QStringLiteral("Kontoauszug 2 \u2014 Mozilla Firefox"));
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 700));
    std::vector<std::string> stored;
    for (const auto& event : events()) {
        if (event.appBundle == entry.app)
            stored.push_back(event.kind.rawValue.str());
    }
    if (entry.recorded) {
        EXPECT_EQ(stored, (std::vector<std::string>{"app.activate", "window.title", "browser.url", "input.typing", "window.title"}));
    } else {
        EXPECT_TRUE(stored.empty()) << stored.size() << " events of the window, the first " << stored.front();
    }
    // An application that is no browser shows no address, and is not private for that.
    windows.focus(1);
    EXPECT_TRUE(testing::waitFor([&] { return !recording->recorder().isPrivate(); }, std::chrono::milliseconds(500)));
    EXPECT_FALSE(recording->recorder().isPrivate());
}

INSTANTIATE_TEST_SUITE_P(Sites, PrivateSiteTest,
    ::testing::Values(SiteCase{"another site", "firefox", "Nachrichten \u2014 Mozilla Firefox",
                          shows("news.example/heute", "Nachrichten \u2014 Mozilla Firefox"), true},
        SiteCase{"a private site's source in Firefox", "firefox", "Konto \u2014 Mozilla Firefox",
            shows("view-source:http://bank.example/konto", "Konto \u2014 Mozilla Firefox"), false},
        SiteCase{"a private site's source in Chromium", "chromium", "view-source:bank.example/konto - Chromium",
            shows("view-source:bank.example/konto", "view-source:bank.example/konto - Chromium"), false},
        SiteCase{"a private site's reader view", "firefox", "Konto \u2014 Mozilla Firefox",
            shows("about:reader?url=https%3A%2F%2Fwww.bank.example%2Fkonto", "Konto \u2014 Mozilla Firefox"), false},
        SiteCase{"a field that can't be found", "firefox", "Konto \u2014 Mozilla Firefox",
            shows(std::nullopt, "Konto \u2014 Mozilla Firefox"), false},
        SiteCase{"a search being typed", "chromium", "Konto - Chromium", shows("bank login", "Konto - Chromium"), false},
        SiteCase{"a written pop-up in Firefox", "firefox", "Kontoauszug \u2014 Mozilla Firefox",
            shows("", "Kontoauszug \u2014 Mozilla Firefox"), false},
        SiteCase{"a written pop-up in Chromium", "chromium", "Kontoauszug - Chromium",
            shows("about:blank", "Kontoauszug - Chromium"), false},
        SiteCase{"a browser too slow to be read", "chromium", "Konto - Chromium",
            platform::BrowserWindow{std::nullopt, QStringLiteral("Konto - Chromium"), false, true}, false}),
    [](const ::testing::TestParamInfo<SiteCase>& param) {
        std::string name;
        for (const char c : std::string(param.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The order of the report: a site made private while the browser shows it; the user is away in
// another window meanwhile; back in the browser, the page fails to load again and its address
// can't be read yet.
TEST_F(ActivityRecordingTest, ASiteMadePrivateWhileShownStoresNothingOnceItsAddressIsUnknown)
{
    browserShows.set(500, shows("b\u00fccher.example/", "B\u00fccher \u2014 Mozilla Firefox"));
    windows.open(window(5, "firefox", 500, "B\u00fccher \u2014 Mozilla Firefox"));
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 300));
    windows.focus(1);
    defaults.setStringList(QStringLiteral("privateSites"), {QStringLiteral("b\u00fccher.example")});
    browserShows.set(500, platform::BrowserWindow{std::nullopt, QStringLiteral("Problem loading page \u2014 Mozilla Firefox"), false, true});
    windows.setTitle(5, QStringLiteral("Problem loading page \u2014 Mozilla Firefox"));
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 700));
    keys.press(key(0, {}, "a"));
    recording->input().finishBursts();
    for (const auto& event : events()) {
        EXPECT_FALSE(event.window && event.window->find("Problem loading") != std::string::npos) << event.kind.rawValue;
        EXPECT_NE(event.kind, Kind::inputTyping);
    }
}

// A browser window comes to the front before its process's private state is known (its Firefox
// profile is read on a worker): private until then; known not to be, the same window is taken up
// again, its page and typing recorded.
TEST_F(ActivityRecordingTest, ABrowserWindowIsTakenUpAgainOnceItsProcessIsKnownNotToBePrivate)
{
    browserShows.set(500, shows("news.example/heute", "Nachrichten \u2014 Mozilla Firefox"));
    auto pending = window(5, "firefox", 500, "Nachrichten \u2014 Mozilla Firefox");
    pending.privateBrowsing = true;
    windows.open(pending);
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 300));
    EXPECT_TRUE(recording->recorder().isPrivate());
    windows.setPrivateBrowsing(5, false);
    ASSERT_TRUE(testing::waitFor([&] { return !recording->recorder().isPrivate(); }));
    keys.press(key(0, {}, "a"));
    recording->input().finishBursts();
    const auto all = events();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const core::Event& event) {
        return event.kind == Kind::browserURL && event.url == "https://news.example/heute";
    })) << ::testing::PrintToString(kinds(all));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const core::Event& event) {
        return event.kind == Kind::inputTyping && event.url == "https://news.example/heute";
    })) << ::testing::PrintToString(kinds(all));
}

// A window whose mode is asked of its accessible tree (no process here to read) is private until
// the answer: once known normal, its activation and title are recorded, as a switch to it would,
// and not only at the next switch.
TEST_F(ActivityRecordingTest, AWindowKnownNormalAfterItCameToTheFrontIsRecordedAsActivated)
{
    windows.open(window(4, "xterm", 400, "build shell"));
    windows.focus(4);
    auto pending = window(5, "xterm", 0, "Normal notes");
    pending.privateBrowsing = true;
    windows.open(pending);
    windows.focus(5);
    ASSERT_TRUE(testing::waitFor([&] { return recording->recorder().isPrivate(); }));
    windows.setPrivateBrowsing(5, false);
    ASSERT_TRUE(testing::waitFor([&] { return !recording->recorder().isPrivate(); }));
    const auto all = events();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const core::Event& event) {
        return event.kind == Kind::appActivate && event.window == "Normal notes";
    })) << ::testing::PrintToString(kinds(all));
}

// A click heard while a browser's window comes to the front, handed over after the switch took it
// up and before its page was asked for: its window is private by its page alone (a private window
// of a browser started normally), and no fact of it is known yet. The click keeps no title.
TEST_F(ActivityRecordingTest, AClickHandedOverBeforeABrowsersPageIsReadKeepsNothingOfIt)
{
    windows.open(window(4, "xterm", 400, "build shell"));
    windows.focus(4);
    browserShows.set(500, shows("bank.example/konto", "Kontoauszug - Chromium (anonym)"));
    auto browser = window(5, "chromium", 500, "Kontoauszug - Chromium");
    browser.frame = QRect(0, 0, 400, 400);
    windows.open(browser);
    pointer.move({10, 10});
    // The listener hears a click at every step of the switch: before it is taken up, and in it.
    int heard = 0;
    windows.onFrontRead = [&] {
        ++heard;
        pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    };
    windows.focus(5);
    windows.onFrontRead = nullptr;
    ASSERT_GE(heard, 2);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 300));
    ASSERT_TRUE(recording->recorder().isPrivate());
    recording->input().finishAll();
    for (const auto& event : events()) {
        EXPECT_NE(event.window.value_or(""), "Kontoauszug - Chromium") << event.kind.rawValue.str();
        EXPECT_NE(event.appBundle.value_or(""), "chromium") << event.kind.rawValue.str();
    }
}

// A browser in front whose address was never read becomes private the moment a site is made
// private, until its address is read.
TEST_F(ActivityRecordingTest, AnUnreadBrowserInFrontIsPrivateOnceASiteIsMadePrivate)
{
    browserShows.set(500, shows(std::nullopt, "Konto \u2014 Mozilla Firefox"));
    windows.open(window(5, "firefox", 500, "Konto \u2014 Mozilla Firefox"));
    windows.focus(5);
    ASSERT_TRUE(testing::waitFor([&] { return !recording->recorder().isPrivate(); }));
    defaults.setStringList(QStringLiteral("privateSites"), {QStringLiteral("bank.example")});
    EXPECT_TRUE(recording->recorder().isPrivate());
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 700));
    EXPECT_TRUE(recording->recorder().isPrivate());
    browserShows.set(500, shows("news.example/", "Konto \u2014 Mozilla Firefox"));
    defaults.setStringList(QStringLiteral("privateSites"), {QStringLiteral("bank.example"), QStringLiteral("shop.example")});
    EXPECT_TRUE(testing::waitFor([&] { return !recording->recorder().isPrivate(); }));
}

// A burst belongs to where its keys went: typed on a private site, it is not stored under the
// page that loads after it.
TEST_F(ActivityRecordingTest, ABurstTypedOnAPrivateSiteIsNotStoredUnderThePageAfterIt)
{
    defaults.setStringList(QStringLiteral("privateSites"), {QStringLiteral("bank.example")});
    browserShows.set(500, shows("bank.example/konto", "Konto \u2014 Mozilla Firefox"));
    windows.open(window(5, "firefox", 500, "Konto \u2014 Mozilla Firefox"));
    windows.focus(5);
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 300));
    ASSERT_TRUE(recording->recorder().isPrivate());
    for (const char* letter : {"n", "e", "w", "s"})
        keys.press(key(0, {}, letter));
    browserShows.set(500, shows("news.example/", "News \u2014 Mozilla Firefox"));
    windows.setTitle(5, QStringLiteral("News \u2014 Mozilla Firefox"));
    testing::waitFor([] { return false; }, std::chrono::milliseconds(BrowserSource::debounceMs + 300));
    ASSERT_EQ(recording->recorder().context.url, "https://news.example/");
    keys.press(key(0, {}, "x"));
    recording->input().finishBursts();
    std::vector<std::int64_t> bursts;
    for (const auto& event : events()) {
        if (event.kind == Kind::inputTyping)
            bursts.push_back(std::int64_t(event.payload.at("keystrokes").number().value_or(-1)));
    }
    EXPECT_EQ(bursts, (std::vector<std::int64_t>{1}));
}

TEST_F(ActivityRecordingTest, HeartbeatsOnlyWhenASourceChanges)
{
    recording->checkSources();
    recording->checkSources();
    EXPECT_TRUE(events().empty());
    windows.setSupported(false);
    recording->checkSources();
    recording->checkSources();
    const auto all = events();
    ASSERT_EQ(kinds(all), (std::vector<std::string>{"recorder.heartbeat"}));
    const auto* state = all[0].payload.at("sources")["windows"];
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, core::JSONValue("no_permission"));
}

TEST_F(ActivityRecordingTest, SettingsAreFollowed)
{
    defaults.setStringList(QStringLiteral("privateApps"), {QStringLiteral("xterm")});
    EXPECT_TRUE(recording->recorder().isPrivate());
    defaults.setBool(QStringLiteral("recordsActivity"), false);
    EXPECT_FALSE(recording->recorder().isOn());
    keys.press(key(9, {Modifier::control}, "v"));
    EXPECT_EQ(kinds(events()), (std::vector<std::string>{"recorder.pause"}));
}

} // namespace

// A window's title is stored when it changes: titles set while a browser's address is read (a
// page that loads sets several) are answered at once, and give one row as the title is then, not
// one for each; a title set again and again to the same text adds nothing.
TEST_F(ActivityRecordingTest, AWindowsTitleIsStoredOnlyWhenItChanges)
{
    browserShows.set(500, shows("news.example/", "News \u2014 Mozilla Firefox"));
    windows.open(window(5, "firefox", 500, "News \u2014 Mozilla Firefox"));
    windows.focus(5);
    ASSERT_TRUE(testing::waitFor([&] { return recording->recorder().context.url == "https://news.example/"; }));
    for (int i = 0; i < 8; ++i) {
        windows.setTitle(5, QStringLiteral("Loading \u2014 Mozilla Firefox"));
        windows.setTitle(5, QStringLiteral("News \u2014 Mozilla Firefox"));
    }
    for (int i = 0; i < 20; ++i)
        windows.setTitle(5, QStringLiteral("News \u2014 Mozilla Firefox"));
    browserShows.set(500, shows("news.example/sport", "Sport \u2014 Mozilla Firefox"));
    windows.setTitle(5, QStringLiteral("Sport \u2014 Mozilla Firefox"));
    ASSERT_TRUE(testing::waitFor([&] { return recording->recorder().context.url == "https://news.example/sport"; }));
    std::vector<std::string> titles;
    for (const auto& event : events()) {
        if (event.kind == Kind::windowTitle && event.appBundle == "firefox")
            titles.push_back(event.window.value_or("-").str());
    }
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Sport \u2014 Mozilla Firefox");
    for (std::size_t i = 1; i < titles.size(); ++i)
        EXPECT_NE(titles[i], titles[i - 1]) << "the same title stored again, row " << i << " of " << titles.size();
}

// A program that re-sets its window's class thousands of times (a new application each time to
// the window manager) adds a bounded number of rows to the applications table, its first names,
// whatever the flood; another program's first name still gets its row.
TEST_F(ActivityRecordingTest, AProgramThatRenamesItselfCannotGrowTheApplicationsTable)
{
    constexpr int renames = 6000;
    for (int i = 0; i < renames; ++i) {
        const std::string name = "flood" + std::to_string(i);
        windows.open(window(9, name.c_str(), 900, "renaming"));
        windows.focus(9);
        if (i % 500 == 0)
            QCoreApplication::processEvents();
    }
    const auto rows = [this](const char* where) {
        core::EventStore store(database);
        auto count = store.prepare(std::string("SELECT count(*) FROM apps") + where);
        return count.step() ? count.integer(0) : -1;
    };
    windows.open(window(10, "org.kde.kate", 1000, "notes.txt"));
    windows.focus(10);
    ASSERT_TRUE(testing::waitFor([&] { return rows(" WHERE bundle = 'org.kde.kate'") == 1; }, std::chrono::milliseconds(30000)));
    tessellon::platform::longWork().waitForDone();
    EXPECT_LE(rows(" WHERE bundle LIKE 'flood%'"), 32) << "rows for every name the program took";
    EXPECT_EQ(rows(" WHERE bundle = 'flood0'"), 1) << "its first name is kept";
}

} // namespace tessellon::recorder

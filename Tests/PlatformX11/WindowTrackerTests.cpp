// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/ProcessFiles.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/X11/X11ClientProcess.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11WindowInfo.h"
#include "Platform/X11/X11WindowTracker.h"
#include "TessellonCore/PrivateSites.h"
#include "Support/HungMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::testing::HungMount;

namespace {

constexpr auto probeEntry = "[Desktop Entry]\nName=Probe\nExec=probe\nStartupWMClass=ProbeClass\n";

// Opens windows as another program would, focuses and retitles them.
struct FakeTrackerDriver {
    FakeWindowTracker tracker;
    quint64 next = 1;

    static std::string skipReason() { return {}; }
    quint64 open(const std::string& title, const std::string& wmClass)
    {
        const QString cls = QString::fromStdString(wmClass);
        WindowInfo info{next++, QString::fromStdString(title), cls == QLatin1String("ProbeClass") ? QStringLiteral("probe") : cls, 4242,
            QRect(100, 100, 400, 300), false};
        tracker.open(info);
        tracker.focus(info.id);
        return info.id;
    }
    void focus(quint64 id) { tracker.focus(id); }
    void retitle(quint64 id, const std::string& title) { tracker.setTitle(id, QString::fromStdString(title)); }
    void minimise(quint64 id) { tracker.setShown(id, false); }
    quint64 openOwn()
    {
        WindowInfo info{next++, QStringLiteral("island"), QStringLiteral("Tessellon"), 1, QRect(0, 0, 300, 40), true};
        tracker.open(info);
        return info.id;
    }
};

struct X11TrackerDriver {
    QTemporaryDir applications;
    std::unique_ptr<ApplicationIds> ids;
    std::unique_ptr<x11::X11WindowTracker> owned;
    x11::X11WindowTracker& tracker;
    TestWindows windows;

    X11TrackerDriver()
        : ids(makeIds(applications))
        , owned(std::make_unique<x11::X11WindowTracker>(*ids))
        , tracker(*owned)
    {
    }
    static std::unique_ptr<ApplicationIds> makeIds(QTemporaryDir& folder)
    {
        QFile entry(folder.filePath(QStringLiteral("probe.desktop")));
        entry.open(QIODevice::WriteOnly);
        entry.write(probeEntry);
        entry.close();
        return std::make_unique<ApplicationIds>(QStringList{folder.path()});
    }
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        if (auto lacking = XSession::lacking("xdotool"); !lacking.empty())
            return lacking;
        return XSession::lacking("xterm");
    }
    quint64 open(const std::string& title, const std::string& wmClass)
    {
        XSession::instance().launch({"xterm", "-T", title, "-class", wmClass, "-e", "sleep", "600"});
        const auto id = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
        focus(std::stoull(id.substr(0, id.find('\n'))));
        return std::stoull(id.substr(0, id.find('\n')));
    }
    void focus(quint64 id) { XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(id)}); }
    void retitle(quint64 id, const std::string& title)
    {
        XSession::instance().run({"xdotool", "set_window", "--name", title, std::to_string(id)});
    }
    void minimise(quint64 id) { XSession::instance().run({"xdotool", "windowminimize", "--sync", std::to_string(id)}); }
    quint64 openOwn() { return windows.open("island", "Tessellon", QRect(0, 0, 300, 40)); }
};

template <typename Driver>
class WindowTrackerContract : public DriverTest<Driver> {
protected:
    QString frontTitle() const
    {
        const auto front = this->driver->tracker.frontWindow();
        return front ? front->title : QString();
    }
};

using TrackerDrivers = ::testing::Types<FakeTrackerDriver, X11TrackerDriver>;
TYPED_TEST_SUITE(WindowTrackerContract, TrackerDrivers);

TYPED_TEST(WindowTrackerContract, FrontWindowFollowsFocusAndTitle)
{
    auto& tracker = this->driver->tracker;
    ASSERT_TRUE(tracker.isSupported());
    QSignalSpy changed(&tracker, &WindowTracker::frontWindowChanged);

    const auto alpha = this->driver->open("alpha", "ProbeClass");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("alpha"); }));
    EXPECT_EQ(tracker.frontWindow()->applicationId, QLatin1String("probe"));
    EXPECT_FALSE(tracker.frontWindow()->isOwn);
    EXPECT_FALSE(tracker.frontWindow()->frame.isEmpty());

    this->driver->open("beta", "OtherTool");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("beta"); }));
    // No desktop entry matches: the class name stands for the application.
    EXPECT_EQ(tracker.frontWindow()->applicationId, QLatin1String("OtherTool"));

    this->driver->focus(alpha);
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("alpha"); }));

    changed.clear();
    this->driver->retitle(alpha, "alpha renamed");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("alpha renamed") && !changed.isEmpty(); }));
}

TYPED_TEST(WindowTrackerContract, ListsWindowsFrontMostFirstAndKnowsOurOwn)
{
    auto& tracker = this->driver->tracker;
    const auto own = this->driver->openOwn();
    const auto first = this->driver->open("first", "ProbeClass");
    const auto second = this->driver->open("second", "ProbeClass");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("second"); }));

    const auto windows = tracker.windows();
    auto position = [&](quint64 id) {
        return std::find_if(windows.begin(), windows.end(), [id](const WindowInfo& w) { return w.id == id; }) - windows.begin();
    };
    ASSERT_LT(position(second), windows.size());
    ASSERT_LT(position(first), windows.size());
    ASSERT_LT(position(own), windows.size());
    EXPECT_LT(position(second), position(first));
    EXPECT_TRUE(windows[position(own)].isOwn);
    EXPECT_FALSE(windows[position(first)].isOwn);
    EXPECT_EQ(windows[position(first)].title, QLatin1String("first"));
}

// A minimised window stays listed with its frame, as not shown: what is at a point is found
// among the shown ones.
TYPED_TEST(WindowTrackerContract, AMinimisedWindowIsListedAsNotShown)
{
    auto& tracker = this->driver->tracker;
    const auto shown = this->driver->open("stays", "ProbeClass");
    const auto hidden = this->driver->open("goes", "ProbeClass");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("goes"); }));
    const auto isShown = [&](quint64 id) -> std::optional<bool> {
        for (const auto& window : tracker.windows()) {
            if (window.id == id)
                return window.isShown;
        }
        return std::nullopt;
    };
    EXPECT_EQ(isShown(hidden), true);
    this->driver->minimise(hidden);
    EXPECT_TRUE(waitFor([&] { return isShown(hidden) == false; }));
    EXPECT_EQ(isShown(shown), true);
}

// The window at a point is the one the list has there first among the shown ones: a click
// belongs to it, and never to a minimised one whose frame is still there.
TYPED_TEST(WindowTrackerContract, TheWindowAtAPointIsTheFrontMostShownOne)
{
    auto& tracker = this->driver->tracker;
    const auto back = this->driver->open("back", "ProbeClass");
    const auto front = this->driver->open("front", "ProbeClass");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("front"); }));
    const auto fromList = [&](QPoint point) -> std::optional<quint64> {
        for (const auto& window : tracker.windows()) {
            if (window.isShown && window.frame.contains(point))
                return window.id;
        }
        return std::nullopt;
    };
    const auto at = [&](QPoint point) -> std::optional<quint64> {
        const auto window = tracker.windowAt(point);
        return window ? std::optional(window->id) : std::nullopt;
    };
    QPoint inFront, inBack;
    for (const auto& window : tracker.windows()) {
        if (window.id == front)
            inFront = window.frame.center();
        if (window.id == back)
            inBack = window.frame.center();
    }
    EXPECT_EQ(at(inFront), std::optional<quint64>(front));
    EXPECT_EQ(tracker.windowAt(inFront)->title, QLatin1String("front"));
    EXPECT_EQ(tracker.windowAt(inFront)->applicationId, QLatin1String("probe"));
    EXPECT_EQ(at(inBack), fromList(inBack));
    EXPECT_EQ(at(QPoint(-100, -100)), std::nullopt);
    this->driver->minimise(front);
    EXPECT_TRUE(waitFor([&] { return at(inFront) != std::optional<quint64>(front); }));
    EXPECT_EQ(at(inFront), fromList(inFront));
}

} // namespace

namespace {

TYPED_TEST(WindowTrackerContract, ActivatingAWindowBringsItToTheFront)
{
    auto& tracker = this->driver->tracker;
    const auto first = this->driver->open("first to raise", "ProbeClass");
    this->driver->open("second on top", "ProbeClass");
    ASSERT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("second on top"); }));
    EXPECT_TRUE(tracker.activate(first));
    EXPECT_TRUE(waitFor([&] { return this->frontTitle() == QLatin1String("first to raise"); }));
    EXPECT_FALSE(tracker.activate(0));
}

// The application of a window is kept while the window stays as it was: a window whose class
// changed afterwards is never named after the one it had, however often it was seen before. Its
// process is the one the X server saw make it: another process the window claims (_NET_WM_PID)
// names nothing.
TEST(X11WindowTracker, AWindowIsNamedAfreshWhenItsProcessOrClassChanges)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    QTemporaryDir folder;
    for (const auto& [file, text] : {std::pair{"napper.desktop", "[Desktop Entry]\nName=Napper\nExec=sleep 600\n"},
             std::pair{"reader.desktop", "[Desktop Entry]\nName=Reader\nExec=cat\n"},
             std::pair{"probe.desktop", probeEntry}}) {
        QFile entry(folder.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(text);
    }
    const ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    TestWindows windows;
    // Programs known by their executables alone: the window's class names no entry.
    QProcess sleeper, reader;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    reader.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(sleeper.waitForStarted() && reader.waitForStarted());
    const auto window = windows.open("changing", "Unlisted", QRect(10, 10, 200, 100));
    const auto applicationOf = [&]() -> std::string {
        for (const auto& info : tracker.windows()) {
            if (info.id == window)
                return info.applicationId.toStdString();
        }
        return "(not listed)";
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        std::string applicationId;
    };
    const Step steps[] = {
        {"its class only", [] {}, "Unlisted"},
        {"a claimed process of a listed program", [&] { windows.setPid(window, std::uint32_t(sleeper.processId())); }, "Unlisted"},
        {"another claimed process", [&] { windows.setPid(window, std::uint32_t(reader.processId())); }, "Unlisted"},
        {"a listed class", [&] { windows.setClass(window, "ProbeClass"); }, "probe"},
        {"the class again without one", [&] { windows.setClass(window, "Unlisted"); }, "Unlisted"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Seen again and again as it is now, as a burst of clicks sees it.
        for (int look = 0; look < 3; ++look)
            EXPECT_EQ(applicationOf(), step.applicationId);
    }
    sleeper.kill();
    reader.kill();
    sleeper.waitForFinished();
    reader.waitForFinished();
}

// A run of clicks on one window reads it with the question of what is at the point: whatever
// changed there since the last click (its title, its class, a window over it, its place) shows at
// the next one, and a click on another window finds that one. Asked directly, and as the recorder
// asks: on the pointer connection's event thread, at real clicks, where a window clicked before
// answers from what its events said.
class ClicksAtThePoint : public ::testing::TestWithParam<bool> {};

TEST_P(ClicksAtThePoint, SeeEveryChangeAtThePoint)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const bool clicked = GetParam();
    QTemporaryDir folder;
    const auto ids = X11TrackerDriver::makeIds(folder);
    x11::X11WindowTracker tracker(*ids);
    auto pointers = std::make_shared<x11::X11SharedConnection>();
    tracker.followClicksOn(pointers);
    x11::X11PointerWatch watch(pointers);
    std::mutex heardMutex;
    std::vector<std::optional<WindowInfo>> heard;
    if (clicked) {
        ASSERT_TRUE(watch.start([&](const PointerEvent& event) {
            if (event.kind != PointerEvent::Kind::press)
                return;
            auto window = tracker.windowAt(event.position);
            std::lock_guard lock(heardMutex);
            heard.push_back(std::move(window));
        }));
    }
    TestWindows windows;
    const auto run = [](std::vector<std::string> arguments) { XSession::instance().run(arguments); };
    // The window manager places a new window where it likes: it is moved where the test wants it.
    const auto open = [&](const char* title, QRect frame) {
        const auto window = windows.open(title, "Unlisted", frame);
        run({"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(frame.x()), std::to_string(frame.y())});
        return window;
    };
    const auto under = open("under", QRect(200, 200, 300, 200));
    const auto beside = open("beside", QRect(700, 200, 200, 200));
    const QPoint point(350, 300), besidePoint(800, 300);
    const auto lookAt = [&](QPoint at) -> std::optional<WindowInfo> {
        if (!clicked)
            return tracker.windowAt(at);
        {
            std::lock_guard lock(heardMutex);
            heard.clear();
        }
        run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
        std::optional<WindowInfo> window;
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(heardMutex);
            if (heard.empty())
                return false;
            window = heard.back();
            return true;
        }));
        return window;
    };
    const auto seen = [&](QPoint at) -> std::string {
        const auto window = lookAt(at);
        if (!window)
            return "(none)";
        return std::to_string(window->id) + " " + window->title.toStdString() + " " + window->applicationId.toStdString();
    };
    const auto as = [](std::uint32_t window, const char* title, const char* application) {
        return std::to_string(window) + " " + title + " " + application;
    };
    // Shown, and placed where it was asked to be, once the window manager has it.
    ASSERT_TRUE(waitFor([&] { return seen(point) == as(under, "under", "Unlisted"); })) << seen(point);
    ASSERT_TRUE(waitFor([&] { return seen(besidePoint) == as(beside, "beside", "Unlisted"); })) << seen(besidePoint);
    std::uint32_t over = 0;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<std::string()> expected;
        QPoint at;
    };
    const Step steps[] = {
        {"the same window again", [] {}, [&] { return as(under, "under", "Unlisted"); }, point},
        {"retitled", [&] { run({"xdotool", "set_window", "--name", "renamed", std::to_string(under)}); },
            [&] { return as(under, "renamed", "Unlisted"); }, point},
        {"of a listed class now", [&] { windows.setClass(under, "ProbeClass"); }, [&] { return as(under, "renamed", "probe"); },
            point},
        {"another window", [] {}, [&] { return as(beside, "beside", "Unlisted"); }, besidePoint},
        {"back on the first", [] {}, [&] { return as(under, "renamed", "probe"); }, point},
        {"a window opened over it", [&] { over = open("over", QRect(250, 250, 200, 100)); },
            [&] { return as(over, "over", "Unlisted"); }, point},
        {"that window closed", [&] { windows.close(over); }, [&] { return as(under, "renamed", "probe"); }, point},
        {"retitled again", [&] { run({"xdotool", "set_window", "--name", "again", std::to_string(under)}); },
            [&] { return as(under, "again", "probe"); }, point},
        {"moved a little, still under the point", [&] { run({"xdotool", "windowmove", "--sync", std::to_string(under), "230", "220"}); },
            [&] { return as(under, "again", "probe"); }, point},
        {"moved away from the point", [&] { run({"xdotool", "windowmove", "--sync", std::to_string(under), "1200", "600"}); },
            [] { return std::string("(none)"); }, point},
        {"minimised where the other was clicked", [&] { run({"xdotool", "windowminimize", "--sync", std::to_string(beside)}); },
            [] { return std::string("(none)"); }, besidePoint},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The window manager's part of a change (a frame to map or move) comes a little later.
        EXPECT_TRUE(waitFor([&] { return seen(step.at) == step.expected(); })) << seen(step.at);
        for (int click = 0; click < 3; ++click)
            EXPECT_EQ(seen(step.at), step.expected());
        // Where it is, too, as the server says it now.
        const auto frameOf = [](const std::optional<WindowInfo>& window) { return window ? window->frame : QRect(); };
        EXPECT_EQ(frameOf(lookAt(step.at)), frameOf(tracker.windowAt(step.at)));
    }
    watch.stop();
}

INSTANTIATE_TEST_SUITE_P(X11WindowTracker, ClicksAtThePoint, ::testing::Values(false, true),
    [](const auto& param) { return std::string(param.param ? "HeardAsClicks" : "AskedDirectly"); });

// Window managers clear the front window just before they name the next one: a switch is told as
// the next window alone, never as a moment with nothing in front, while a front left empty is told.
TEST(X11WindowTracker, AFrontClearedJustBeforeTheNextIsNamedIsToldAsTheNextOnly)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    QTemporaryDir folder;
    const ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    TestWindows windows;
    const auto first = windows.open("first in front", "Switcher", QRect(10, 10, 200, 100));
    const auto second = windows.open("second in front", "Switcher", QRect(220, 10, 200, 100));
    x11::X11Connection x;
    ASSERT_TRUE(x.isOpen());
    // As the window manager says it: the root's property, set directly.
    const auto setFront = [&](std::uint32_t id) {
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &id);
        xcb_flush(x.get());
    };
    const auto front = [&] {
        const auto window = tracker.frontWindow();
        return window ? window->title.toStdString() : std::string("nothing");
    };
    std::vector<std::string> told;
    QObject::connect(&tracker, &WindowTracker::frontWindowChanged, [&] { told.push_back(front()); });

    // The window manager gives each window the front as it maps it, late on a busy machine: a case
    // starts once "first" has held the front while all there was to tell was told.
    const auto startFromFirst = [&] {
        for (int tries = 0; tries < 10; ++tries) {
            setFront(first);
            if (!waitFor([&] { return !told.empty() && told.back() == "first in front"; }))
                continue;
            for (std::size_t heard = 0; heard != told.size();) {
                heard = told.size();
                waitFor([] { return false; }, std::chrono::milliseconds(100));
            }
            if (told.back() == "first in front")
                return true;
        }
        return false;
    };

    struct Case {
        const char* what;
        bool cleared; // the front cleared before the next is named
        int namedAfterMs; // below 0: nothing is named
        std::string expected;
    };
    // In this order: a window manager that cleared the front last time may name the next at once
    // this time, and the other way round.
    const Case cases[] = {
        {"the next named at once", true, 0, "second in front"},
        {"the next named a little later", true, 15, "second in front"},
        {"the next named without a clearing", false, 0, "second in front"},
        {"the next named at once again", true, 0, "second in front"},
        {"nothing named", true, -1, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startFromFirst());
        told.clear();
        if (c.cleared)
            setFront(XCB_NONE);
        if (c.namedAfterMs >= 0)
            QTimer::singleShot(c.namedAfterMs, [&] { setFront(second); });
        ASSERT_TRUE(waitFor([&] { return front() == c.expected; })) << front();
        // The notice follows the state through the event loop; then nothing more may come.
        waitFor([&] { return !told.empty(); });
        waitFor([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(told, std::vector<std::string>{c.expected});
    }
    windows.close(first);
    windows.close(second);
}

} // namespace

namespace {

// Two front changes whose looks answer in the opposite order: the first window's program lies on a
// file system that stopped answering (a Chromium build's files beside it), so the event thread
// leaves its look to a reader and the window counts as private meanwhile; the second answers at
// once. The fronts are told in the order of the changes; the first one's answer, coming after,
// never takes the front back, and is kept for its next look. A window whose answer comes while it
// stays in front is judged again with it.
TEST(X11WindowTracker, ALookAnsweredLateNeverTakesTheFrontBack)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString source = root.filePath(QStringLiteral("source"));
    const QString mounted = root.filePath(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(source) && QDir().mkpath(mounted));
    for (const char* name : {"icudtl.dat", "resources.pak"}) {
        QFile file(source + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("xterm")), source + QStringLiteral("/chromium")));
    HungMount mount;
    QString why;
    if (!mount.mount(source, mounted, why))
        GTEST_SKIP() << why.toStdString();
    // Read before: the second window's program, this one.
    ASSERT_EQ(BrowserProcesses::programEngine(::getpid()), BrowserProcesses::Engine::none);
    TestWindows windows;
    const auto second = windows.open("prompt second", "Switcher", QRect(220, 10, 200, 100));
    QProcess browsers[2];
    const auto cleanup = qScopeGuard([&] {
        mount.resume();
        for (auto& browser : browsers) {
            browser.kill();
            browser.waitForFinished();
        }
    });
    std::uint32_t shown[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string title = i == 0 ? "late first" : "late third";
        browsers[i].start(mounted + QStringLiteral("/chromium"),
            {QStringLiteral("-T"), QString::fromStdString(title), QStringLiteral("-class"), QStringLiteral("Notes"), QStringLiteral("-e"),
                QStringLiteral("sleep"), QStringLiteral("600")});
        ASSERT_TRUE(browsers[i].waitForStarted());
        const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
        shown[i] = std::uint32_t(std::stoul(found.substr(0, found.find('\n'))));
    }
    const auto first = shown[0];
    const auto third = shown[1];
    x11::X11Connection x;
    ASSERT_TRUE(x.isOpen());
    const auto setFront = [&](std::uint32_t id) {
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &id);
        xcb_flush(x.get());
    };
    // The window manager gives each window the front as it maps it, late on a busy machine: the
    // changes start once it has given it to the last one, or it would take it from the second later.
    const auto active = [&] {
        auto* reply = xcb_get_property_reply(x.get(),
            xcb_get_property(x.get(), 0, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::uint32_t id = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            id = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return id;
    };
    ASSERT_TRUE(waitFor([&] { return active() == third; }, std::chrono::seconds(30))) << "the window manager did not take up the last window";
    setFront(second);
    mount.stop();

    // Nothing has read the first window's program yet: the tracker starts now.
    QTemporaryDir folder;
    const ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    const auto front = [&] {
        const auto window = tracker.frontWindow();
        return window ? std::pair(window->title.toStdString(), window->privateBrowsing) : std::pair(std::string("nothing"), false);
    };
    ASSERT_TRUE(waitFor([&] { return front().first == "prompt second"; }));
    // Its first notice goes by before the changes start.
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    std::vector<std::pair<std::string, bool>> told;
    QObject::connect(&tracker, &WindowTracker::frontWindowChanged, [&] { told.push_back(front()); });

    // Each change is told before the next is made: a burst of changes is one notice.
    const auto toldLast = [&](const char* title) { return !told.empty() && told.back().first == title; };
    setFront(first);
    ASSERT_TRUE(waitFor([&] { return toldLast("late first"); })) << front().first;
    EXPECT_TRUE(front().second) << "a browser whose files did not answer yet is private";
    setFront(second);
    ASSERT_TRUE(waitFor([&] { return toldLast("prompt second"); })) << front().first;

    mount.resume();
    const auto pid = browsers[0].processId();
    ASSERT_TRUE(waitFor([&] { return !processfiles::hangs(pid) && processfiles::waiting() == 0; }, std::chrono::seconds(10)));
    // The answer's notice reads the front again: nothing changed there, so nothing more is told.
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    const std::vector<std::pair<std::string, bool>> expected{{"late first", true}, {"prompt second", false}};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(front(), std::pair(std::string("prompt second"), false));

    setFront(first);
    EXPECT_TRUE(waitFor([&] { return front() == std::pair(std::string("late first"), false); }))
        << "its answer is kept: a browser run without a private mode";

    mount.stop();
    setFront(third);
    ASSERT_TRUE(waitFor([&] { return toldLast("late third"); })) << front().first;
    EXPECT_TRUE(front().second);
    mount.resume();
    EXPECT_TRUE(waitFor([&] { return told.back() == std::pair(std::string("late third"), false); }, std::chrono::seconds(10)))
        << "judged again in front once its answer came";
    windows.close(second);
}

// A closed front window leaves nothing in front, though the window manager may leave it named
// (openbox does when no window takes its place). The next window to take the front is read afresh,
// also one under the closed one's id (the server gives a new client the ids of one that left); and
// a front window closed while another remains hands the front to that one, with no moment of
// nothing between. Each window is a client of its own, gone with its connection as a program's.
TEST(X11WindowTracker, AClosedFrontWindowLeavesNothingInFrontUntilTheNextTakesIt)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    QTemporaryDir folder;
    const ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    const auto front = [&] {
        const auto window = tracker.frontWindow();
        return window ? window->title.toStdString() : std::string("nothing");
    };
    std::vector<std::string> told;
    QObject::connect(&tracker, &WindowTracker::frontWindowChanged, [&] { told.push_back(front()); });
    const auto show = [&](TestWindows& client, const std::string& title) {
        const auto id = client.open(title, "Closer", QRect(40, 40, 300, 200));
        tracker.activate(id);
        EXPECT_TRUE(waitFor([&] { return front() == title; })) << front();
        return id;
    };

    // Nothing else on the desktop to take the front: the session's other windows (its probe of the
    // window manager, which may still be mapping it) are minimised once they show.
    waitFor([&] {
        const auto listed = tracker.windows();
        return !listed.isEmpty() && std::all_of(listed.begin(), listed.end(), [](const WindowInfo& window) { return window.isShown; });
    });
    std::vector<quint64> others;
    for (const auto& window : tracker.windows()) {
        others.push_back(window.id);
        XSession::instance().run({"xdotool", "windowminimize", "--sync", std::to_string(window.id)});
    }
    const auto restore = qScopeGuard([&] {
        for (const auto id : others)
            XSession::instance().run({"xdotool", "windowmap", "--sync", std::to_string(id)});
    });

    auto first = std::make_unique<TestWindows>();
    const auto firstId = show(*first, "first client");
    first.reset();
    EXPECT_TRUE(waitFor([&] { return front() == "nothing"; })) << front();

    auto second = std::make_unique<TestWindows>();
    const auto secondId = show(*second, "second client");
    EXPECT_EQ(secondId, firstId) << "the server gave the new client other ids: the order is not played";
    EXPECT_EQ(tracker.frontWindow()->pid, ::getpid());

    auto third = std::make_unique<TestWindows>();
    show(*third, "third client");
    waitFor([] { return false; }, std::chrono::milliseconds(100));
    told.clear();
    third.reset();
    EXPECT_TRUE(waitFor([&] { return front() == "second client"; })) << front();
    waitFor([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(told, std::vector<std::string>{"second client"});
}

} // namespace

namespace {

// A title given to xterm in UTF-8 reaches its legacy name as compound text (a set per script, and
// UTF-8 segments for the rest); with no UTF-8 name beside it, the front window's title is that
// text decoded, as the window manager shows it, a token's zero-width spaces and all.
TEST(X11WindowTracker, AnXtermTitleIsReadAsTheWindowManagerShowsIt)
{
    if (const auto reason = X11TrackerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    if (auto lacking = XSession::lacking("xprop"); !lacking.empty())
        GTEST_SKIP() << lacking;
    QTemporaryDir folder;
    const ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    const std::string title = "\u041f\u0440\u0438\u0432\u0435\u0442 ghp_\u200bA1b2C3d4E5f6\u200bG7h8I9j0K1l2 \u65e5\u672c \u2014 caf\u00e9";
    XSession::instance().launch({"xterm", "-class", "TitleProbe", "-T", "starting", "-e", "sh", "-c",
                                    "printf '\\033]2;%s\\007' \"$TITLE\"; sleep 600"},
        {"LC_ALL=C.UTF-8", "TITLE=" + title});
    const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--class", "TitleProbe"});
    const auto id = found.substr(0, found.find('\n'));
    ASSERT_TRUE(waitFor([&] {
        return XSession::instance().read({"xprop", "-id", id, "WM_NAME"}).find("COMPOUND_TEXT") != std::string::npos;
    }));
    XSession::instance().run({"xprop", "-id", id, "-remove", "_NET_WM_NAME"});
    XSession::instance().run({"xdotool", "windowactivate", "--sync", id});
    const auto front = [&] {
        const auto window = tracker.frontWindow();
        return window ? window->title.toStdString() : std::string("nothing");
    };
    EXPECT_TRUE(waitFor([&] { return front() == title; })) << front();
    XSession::instance().run({"xdotool", "windowclose", id});
}

// A server of the test's own, open only to the holder of its cookie, with clients made over any
// way to it and the reader as the application is (a local client).
class CookieServer {
public:
    // Listening on TCP too when `tcp`.
    explicit CookieServer(bool tcp)
    {
        std::random_device random;
        for (int i = 0; i < 16; ++i)
            m_cookie.push_back(char(random() & 0xff));
        m_hex = QString::fromLatin1(QByteArray::fromStdString(m_cookie).toHex());
        authorize(QStringLiteral(":0"));
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"), authority(),
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")};
        if (tcp)
            arguments << QStringLiteral("-listen") << QStringLiteral("tcp");
        m_server.start(QStringLiteral("Xvfb"), arguments);
        m_server.waitForStarted();
        for (int i = 0; i < 100 && !m_number.endsWith('\n') && m_server.state() == QProcess::Running; ++i) {
            m_server.waitForReadyRead(100);
            m_number += m_server.readAllStandardOutput();
        }
        m_number = m_number.trimmed();
        if (!m_number.isEmpty())
            authorize(QStringLiteral(":") + QString::fromLatin1(m_number));
    }
    ~CookieServer()
    {
        for (auto* connection : m_clients)
            xcb_disconnect(connection);
        m_server.terminate();
        m_server.waitForFinished();
    }
    bool isRunning() const { return !m_number.isEmpty(); }
    std::string number() const { return m_number.toStdString(); }
    QString folder() const { return m_folder.path(); }

    // A client over that display name ("127.0.0.1:N", ":N"), with the cookie; none when refused.
    xcb_connection_t* connect(const std::string& display)
    {
        xcb_auth_info_t auth{18, const_cast<char*>("MIT-MAGIC-COOKIE-1"), int(m_cookie.size()), m_cookie.data()};
        xcb_connection_t* connection = xcb_connect_to_display_with_auth_info(display.c_str(), &auth, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        m_clients.push_back(connection);
        return connection;
    }
    // The reader, on this server's own socket.
    std::unique_ptr<x11::X11Connection> reader() const
    {
        const QByteArray display = qgetenv("DISPLAY"), xauthority = qgetenv("XAUTHORITY");
        qputenv("DISPLAY", ":" + m_number);
        qputenv("XAUTHORITY", authority().toLocal8Bit());
        auto local = std::make_unique<x11::X11Connection>();
        qputenv("DISPLAY", display);
        if (xauthority.isEmpty())
            qunsetenv("XAUTHORITY");
        else
            qputenv("XAUTHORITY", xauthority);
        return local;
    }

private:
    QString authority() const { return m_folder.filePath(QStringLiteral("authority")); }
    void authorize(const QString& display)
    {
        QProcess::execute(QStringLiteral("xauth"), {QStringLiteral("-q"), QStringLiteral("-f"), authority(), QStringLiteral("add"),
            display, QStringLiteral("."), m_hex});
    }

    QTemporaryDir m_folder;
    std::string m_cookie;
    QString m_hex;
    QProcess m_server;
    QByteArray m_number;
    std::vector<xcb_connection_t*> m_clients;
};

// A stand-in window made over `client`: its class, title, a process it claims and, when given,
// the machine its program says it runs on, as a property of `machineType` (32-bit numbers for
// "CARDINAL").
xcb_window_t openStandIn(xcb_connection_t* client, const std::string& instance, const std::string& windowClass, const std::string& title,
    const std::string& machine = {}, const char* machineType = "STRING")
{
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(client)).data;
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(client, xcb_intern_atom(client, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    };
    const xcb_window_t window = xcb_generate_id(client);
    xcb_create_window(client, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string classes = instance + '\0' + windowClass + '\0';
    if (!instance.empty() || !windowClass.empty())
        xcb_change_property(client, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(classes.size()),
            classes.data());
    xcb_change_property(client, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
        std::uint32_t(title.size()), title.data());
    // A process of this machine that it is not.
    const std::uint32_t claimed = std::uint32_t(::getpid());
    xcb_change_property(client, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &claimed);
    if (!machine.empty() && std::strcmp(machineType, "CARDINAL") == 0) {
        const std::vector<std::uint32_t> numbers(machine.begin(), machine.end());
        xcb_change_property(client, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_CARDINAL, 32,
            std::uint32_t(numbers.size()), numbers.data());
    } else if (!machine.empty()) {
        xcb_change_property(client, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, atom(machineType), 8,
            std::uint32_t(machine.size()), machine.data());
    }
    xcb_map_window(client, window);
    std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
    return window;
}

bool isPrivate(const WindowInfo& info)
{
    return tessellon::core::windowPrivacy(info.applicationId.toStdString(), info.title.toStdString(), info.privateBrowsing)
        != tessellon::core::WindowPrivacy::normal;
}

// A client that reaches the display over TCP (ssh -X, a container) has no process here: the server
// can't tell one, and what the window claims names nothing. Its windows are judged by what the
// server still tells, erring toward private, and ordinary ones stay normal.
TEST(X11WindowInfo, AWindowWithoutAProcessHereIsJudgedByWhatTheServerTells)
{
    REQUIRE_X_SESSION("Xvfb", "xauth");
    CookieServer server(true);
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    // The stand-in client over TCP.
    xcb_connection_t* remote = server.connect("127.0.0.1:" + server.number());
    ASSERT_TRUE(remote);
    struct Case {
        const char* what;
        std::string instance, windowClass, title;
        bool isPrivate;
    };
    const Case cases[] = {
        {"chromium --class=WorkChrome --incognito", "chromium", "WorkChrome", "Konto https://bank.example/a - Chromium", true},
        {"a Swedish Firefox --private-window under --class WorkFox", "Navigator", "WorkFox",
            "Konto \u2014 Mozilla Firefox Privat surfning", true},
        {"... renamed too", "Surfer", "WorkFox2", "Konto \u2014 Mozilla Firefox Privat surfning", true},
        {"a Chromium told by its title alone", "work", "WorkBrowser", "Konto - Chromium", true},
        // No profile can be read: one that never remembers history titles its windows as normal ones.
        {"a Firefox window, normal by its title", "Navigator", "WorkFox3", "Konto \u2014 Mozilla Firefox", true},
        {"a window that names no application", "", "", "Konto - Chromium", true},
        {"an editor", "gedit", "Gedit", "notes.txt - gedit", false},
        {"a terminal", "xterm", "XTerm", "user@host: ~/Chromium", false},
        {"a page about a browser", "evince", "Evince", "Firefox handbook.pdf - Document Viewer", false},
        {"a browser's name in a title's last part", "gedit", "Gedit", "notes - Chromiumfix.txt", false},
    };
    std::vector<xcb_window_t> windows;
    for (const auto& c : cases)
        windows.push_back(openStandIn(remote, c.instance, c.windowClass, c.title));

    const auto local = server.reader();
    ASSERT_TRUE(local->isOpen());
    ASSERT_TRUE(local->hasClientIds());
    const ApplicationIds ids(QStringList{server.folder()});
    const auto infos = x11::readWindowInfos(*local, windows, ids);
    ASSERT_EQ(infos.size(), std::size(cases));
    for (std::size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(infos[i].pid, 0) << "no process here";
        EXPECT_EQ(isPrivate(infos[i]), cases[i].isPrivate) << infos[i].applicationId.toStdString();
    }
}

// ssh -X hands a remote program's connection to the display through a local relay: the process the
// server names is the relay's, not the program's. Played with socat between a display name of its
// own and the server: the relayed windows are judged as windows without a process here (a remote
// incognito Chromium's is private, an editor's stays normal), as is a window whose program says it
// runs on another machine, whatever carried it; this process's own windows keep it.
TEST(X11WindowInfo, AWindowThroughARelayHasNoProcessHere)
{
    REQUIRE_X_SESSION("Xvfb", "xauth", "socat");
    CookieServer server(false);
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    // The relay listens on a display number of its own (abstract sockets: no file is left behind).
    std::mt19937 random(std::random_device{}());
    std::unique_ptr<QProcess> relay;
    std::string relayed;
    for (int attempt = 0; attempt < 20 && relayed.empty(); ++attempt) {
        const std::string number = std::to_string(3000 + random() % 20000);
        relay = std::make_unique<QProcess>();
        relay->start(QStringLiteral("socat"), {QString::fromStdString("ABSTRACT-LISTEN:/tmp/.X11-unix/X" + number + ",fork"),
            QString::fromStdString("ABSTRACT-CONNECT:/tmp/.X11-unix/X" + server.number())});
        ASSERT_TRUE(relay->waitForStarted());
        // Listening once a client gets through; a number taken makes socat end at once.
        xcb_connection_t* through = nullptr;
        waitFor([&] { return relay->state() != QProcess::Running || (through = server.connect(":" + number)) != nullptr; });
        if (through)
            relayed = number;
    }
    ASSERT_FALSE(relayed.empty()) << "the relay did not start";
    const auto stop = qScopeGuard([&] {
        relay->terminate();
        relay->waitForFinished();
    });
    xcb_connection_t* remote = server.connect(":" + relayed);
    ASSERT_TRUE(remote);
    xcb_connection_t* direct = server.connect(":" + server.number());
    ASSERT_TRUE(direct);
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* what;
        xcb_connection_t* client;
        std::string instance, windowClass, title, machine;
        bool hasProcess, isPrivate;
        const char* machineType = "STRING";
    };
    const Case cases[] = {
        {"a remote chromium --incognito --class=WorkChrome", remote, "chromium", "WorkChrome", "Konto - Chromium", {}, false, true},
        {"a remote Swedish Firefox --private-window", remote, "Navigator", "WorkFox", "Konto \u2014 Mozilla Firefox Privat surfning",
            {}, false, true},
        {"a remote window that names nothing", remote, "", "", "Konto - Chromium", {}, false, true},
        {"a remote editor", remote, "gedit", "Gedit", "notes.txt - gedit", {}, false, false},
        {"a Chromium on another machine, through a relay of no known name", direct, "chromium", "WorkChrome", "Konto - Chromium",
            "build-server.example", false, true},
        {"an editor on another machine", direct, "gedit", "Gedit", "notes.txt - gedit", "build-server", false, false},
        // The name's type is the client's to choose: any text names its machine, and a value that
        // is no text names no machine here.
        {"an editor on another machine, named in UTF-8", direct, "gedit", "Gedit", "notes.txt - gedit", "build-server", false, false,
            "UTF8_STRING"},
        {"a Chromium on another machine, named in compound text", direct, "chromium", "WorkChrome", "Konto - Chromium", "build-server",
            false, true, "COMPOUND_TEXT"},
        {"an editor whose machine is numbers", direct, "gedit", "Gedit", "notes.txt - gedit", "build-server", false, false, "CARDINAL"},
        {"this program's window, saying in UTF-8 it runs here", direct, "probe", "ProbeClass", "notes.txt - probe", host, true, false,
            "UTF8_STRING"},
        {"this program's window, saying it runs here", direct, "probe", "ProbeClass", "notes.txt - probe", host, true, false},
        {"this program's window", direct, "probe", "ProbeClass", "notes.txt - probe", {}, true, false},
    };
    std::vector<xcb_window_t> windows;
    for (const auto& c : cases)
        windows.push_back(openStandIn(c.client, c.instance, c.windowClass, c.title, c.machine, c.machineType));

    const auto local = server.reader();
    ASSERT_TRUE(local->isOpen());
    ASSERT_TRUE(local->hasClientIds());
    const ApplicationIds ids(QStringList{server.folder()});
    const auto infos = x11::readWindowInfos(*local, windows, ids);
    ASSERT_EQ(infos.size(), std::size(cases));
    for (std::size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(infos[i].pid, cases[i].hasProcess ? qint64(::getpid()) : 0);
        EXPECT_EQ(isPrivate(infos[i]), cases[i].isPrivate) << infos[i].applicationId.toStdString();
        // What owns the clipboard through the relay is no process here either.
        EXPECT_EQ(x11::clientPid(*local, windows[i]), infos[i].pid);
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Window/Confetti.h"
#include "Tessellon/Widgets/Window/PointerZone.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Support/ChildProcess.h"
#include "Support/OwnTime.h"
#include "Support/ShortcutSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iostream>
#include <numbers>

#include <sys/wait.h>

namespace tessellon::widgets::testing {
namespace {

using tessellon::testing::TestWindows;
using tessellon::testing::XSession;

TEST(PointerZoneTest, ReportsMovesInsideAndTheFirstOneOutside)
{
    const QRectF zone(100, 0, 200, 50);
    const struct {
        QPointF point;
        bool reported;
        bool inside;
    } steps[] = {
        {{50, 10}, false, false},  // outside, was outside
        {{100, 0}, true, true},    // left and top edges are inside
        {{150, 20}, true, true},   // each move inside
        {{300, 20}, true, false},  // the right edge is outside: the first move out
        {{350, 20}, false, false}, // then nothing
        {{150, 50}, false, false}, // the bottom edge is outside
    };
    bool inside = false;
    for (const auto& step : steps) {
        EXPECT_EQ(PointerZone::reports(zone, inside, step.point), step.reported) << step.point.x() << "," << step.point.y();
        EXPECT_EQ(inside, step.inside);
    }
    inside = false;
    EXPECT_FALSE(PointerZone::reports(QRectF(), inside, QPointF(0, 0))) << "no zone holds no point";
}

TEST_F(WindowTest, PointerPassesThroughEverywhereButTheIsland)
{
    makeWindow();
    PressProbe below(QRect(0, 0, 960, 400));
    window->raise();
    pump(200);
    const QPoint island(480, 12);

    // Nothing shown: every click reaches the window below, the island's spot too.
    EXPECT_FALSE(window->takesPointer());
    xdotool({"mousemove", "480", "12", "click", "1"});
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }));

    showCompact(true);
    EXPECT_TRUE(window->takesPointer());
    // The island grows in with a spring: on a loaded machine it may not reach the spot within the
    // fixture's pump, and the input region only covers what is drawn.
    window->view().settle();
    ASSERT_TRUE(waitFor([&] { return window->islandRect().contains(QPointF(island)); }));
    pump(100);
    xdotool({"mousemove", "480", "12", "click", "1"});
    pump(300);
    EXPECT_EQ(below.presses, 1) << "the island takes the click";
    xdotool({"mousemove", "100", "200", "click", "1"});
    EXPECT_TRUE(waitFor([&] { return below.presses == 2; })) << "beside the island the click goes through";
    screenshot("island-over-a-window");
    {
        TestWindows windows;
        const auto front = windows.open("front", "FrontProbe", QRect(300, 0, 400, 300));
        XSession::instance().run({"xdotool", "windowmove", "--sync", std::to_string(front), "300", "0"});
        XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
        XSession::instance().run({"xdotool", "windowraise", std::to_string(front)});
        pump(300);
        screenshot("island-over-raised-window");
    }

    // The region follows the island as it grows into its card.
    model->setExpanded(true);
    pump(100);
    window->view().settle();
    pump(100);
    const QRectF card = window->islandRect();
    EXPECT_GT(card.height(), 100);
    const QPoint inCard(480, int(card.bottom()) - 10);
    xdotool({"mousemove", std::to_string(inCard.x()), std::to_string(inCard.y()), "click", "1"});
    pump(300);
    EXPECT_EQ(below.presses, 2);
    screenshot("card-over-a-window");
    model->setExpanded(false);
    model->setContent(std::nullopt);
    pump(100);
    EXPECT_FALSE(window->takesPointer());
}

TEST_F(WindowTest, HoverOpensAndClosesTheCardItOpened)
{
    makeWindow();
    showCompact(true);
    xdotool({"mousemove", "480", "10"});
    EXPECT_TRUE(waitFor([&] { return model->isExpanded(); }));
    EXPECT_TRUE(model->hovering());
    EXPECT_TRUE(model->openedByHover);
    xdotool({"mousemove", "480", "900"});
    EXPECT_TRUE(waitFor([&] { return !model->isExpanded(); }));
    EXPECT_FALSE(model->hovering());

    // A card that something else opened stays when the pointer leaves.
    model->setExpanded(true);
    xdotool({"mousemove", "480", "10"});
    EXPECT_TRUE(waitFor([&] { return model->hovering(); }));
    xdotool({"mousemove", "480", "900"});
    EXPECT_TRUE(waitFor([&] { return !model->hovering(); }));
    EXPECT_TRUE(model->isExpanded());
    model->setExpanded(false);

    // With nothing shown the pointer changes nothing.
    model->setContent(std::nullopt);
    xdotool({"mousemove", "480", "10"});
    pump(300);
    EXPECT_FALSE(model->hovering());
}

// The panel never becomes the active window: its tooltips must show all the same, as windows the
// X server maps, and go when the pointer leaves what they describe.
TEST_F(WindowTest, TooltipsShowOverTheInactivePanel)
{
    makeWindow();
    hosts->searchHint = [] { return std::optional<QString>(QStringLiteral("⌃Space")); };
    showCompact(true, false, app::IslandModel::RingDots{1, 3});
    model->setExpanded(true);
    window->view().settle();
    pump(100);
    ASSERT_FALSE(window->isActiveWindow());
    auto shownTip = []() -> QString {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The native window of the moment: Qt may have made it anew since the widget's winId().
            if (top->inherits("QTipLabel") && top->isVisible() && top->windowHandle() && isViewable(top->windowHandle()->winId()))
                return top->property("text").toString();
        }
        return {};
    };
    const struct {
        const char* item;
        QString tip;
    } cases[] = {
        {"ringDots", QStringLiteral("Swipe to switch widgets")},
        {"searchHint", QStringLiteral("Search widgets (⌃Space)")},
    };
    for (const auto& c : cases) {
        const auto rect = window->view().itemRect(c.item);
        ASSERT_TRUE(rect) << c.item;
        const QPoint at = window->mapToGlobal(rect->center().toPoint());
        xdotool({"mousemove", std::to_string(at.x() - 3), std::to_string(at.y())});
        pump(50);
        xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
        EXPECT_TRUE(waitFor([&] { return shownTip() == c.tip; }, 4000)) << c.item << ": " << shownTip().toStdString();
        pump(100);
        screenshot(std::string("tooltip-") + c.item);
    }
    // Elsewhere in the card, away from both: the tip goes.
    const QRectF card = window->islandRect();
    xdotool({"mousemove", std::to_string(int(card.left()) + 40), std::to_string(int(card.center().y()))});
    EXPECT_TRUE(waitFor([&] { return shownTip().isEmpty(); }, 4000)) << shownTip().toStdString();
}

TEST_F(WindowTest, ClicksElsewhereAreReportedWhileSomethingShows)
{
    makeWindow();
    xdotool({"mousemove", "700", "800", "click", "1"});
    pump(300);
    EXPECT_EQ(clicksOutside, 0) << "nothing shown";
    showCompact(false);
    xdotool({"mousemove", "700", "800", "click", "1"});
    EXPECT_TRUE(waitFor([&] { return clicksOutside == 1; }));
    xdotool({"mousemove", "480", "10", "click", "1"});
    pump(300);
    EXPECT_EQ(clicksOutside, 1) << "a click on the island is not outside";
    model->setStowed(true);
    xdotool({"mousemove", "700", "800", "click", "1"});
    pump(300);
    EXPECT_EQ(clicksOutside, 1) << "a stowed island shows nothing";
}

// The session's watch as a busy desktop makes it: each press reaches its listener late, here after
// the window under the pointer has acted on the click.
class LateWatch final : public platform::PointerWatch {
public:
    explicit LateWatch(platform::PointerWatch& real)
        : m_real(real)
    {
    }
    bool isSupported() const override { return m_real.isSupported(); }
    bool start(Callback callback) override
    {
        return m_real.start([callback = std::move(callback)](const platform::PointerEvent& event) {
            if (event.kind == platform::PointerEvent::Kind::press)
                QThread::msleep(300);
            callback(event);
        });
    }
    void stop() override { m_real.stop(); }

private:
    platform::PointerWatch& m_real;
};

// As finishing onboarding does: the click on a button of ours closes its window and opens a card.
// The watch hears that press after the button acted on its release: it is no click outside.
TEST_F(WindowTest, TheClickThatOpensACardIsNotAClickOutsideIt)
{
    LateWatch late(*pointer);
    heardThrough = &late;
    const std::unique_ptr<void, std::function<void(void*)>> windowGoesFirst(&late, [this](void*) { window.reset(); });
    makeWindow();
    QPushButton finish(QStringLiteral("Start Using Tessellon"));
    finish.setGeometry(600, 700, 240, 60);
    QObject::connect(&finish, &QPushButton::clicked, [&] {
        finish.close();
        spec::Rendered rendered;
        rendered.leading = spec::Glyph{spec::Glyph::Text{"Hi"}};
        spec::Rendered::Expanded card;
        card.title = "Welcome";
        rendered.expanded = card;
        app::IslandContent content;
        content.rendered = rendered;
        content.base = folder.path();
        content.key = QStringLiteral("welcome.main");
        model->setContent(content);
    });
    finish.show();
    ASSERT_TRUE(waitFor([&] { return finish.windowHandle() && finish.windowHandle()->isExposed(); }));
    pump(200);
    const QPoint on = finish.mapToGlobal(finish.rect().center());
    xdotool({"mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return model->content() != nullptr; }));
    pump(800);
    EXPECT_EQ(clicksOutside, 0) << "the press went to the button";

    xdotool({"mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return clicksOutside == 1; })) << "a later click there is outside";
}

TEST_F(WindowTest, ASwipeSwitchesOncePerGesture)
{
    makeWindow();
    showCompact(true, false, app::IslandModel::RingDots{1, 3});
    xdotool({"mousemove", "480", "10"});
    ASSERT_TRUE(waitFor([&] { return model->isExpanded(); }));
    window->view().settle();
    pump(100);
    // Horizontal wheel steps of 15 points each: the third passes 40.
    xdotool({"click", "--repeat", "8", "--delay", "30", "6"});
    EXPECT_TRUE(waitFor([&] { return switches == 1; }));
    pump(100);
    EXPECT_EQ(switches, 1) << "one gesture, one switch";
    EXPECT_EQ(lastSwitch, 1);
    pump(300); // the pause ends the gesture
    xdotool({"click", "--repeat", "3", "--delay", "30", "7"});
    EXPECT_TRUE(waitFor([&] { return switches == 2; }));
    EXPECT_EQ(lastSwitch, -1);

    // Vertical scrolling and a card without ring dots switch nothing.
    pump(300);
    xdotool({"click", "--repeat", "6", "--delay", "30", "5"});
    pump(300);
    model->setRingDots(std::nullopt);
    xdotool({"click", "--repeat", "6", "--delay", "30", "6"});
    pump(300);
    EXPECT_EQ(switches, 2);
}

TEST_F(WindowTest, TakesTheKeyboardOnlyForATextFieldAndGivesItBack)
{
    makeWindow();
    TestWindows windows;
    const auto front = windows.open("front", "FrontProbe", QRect(200, 600, 400, 300));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->id == front; }));

    showCompact(true);
    model->setExpanded(true);
    window->takeKeyboardIfNeeded();
    pump(300);
    EXPECT_FALSE(window->hasKeyboard()) << "no text field, no keyboard";
    EXPECT_FALSE(window->holdsKeyboard());

    showCompact(true, true);
    window->view().settle();
    window->takeKeyboardIfNeeded();
    ASSERT_TRUE(waitFor([&] { return window->hasKeyboard(); }));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QLineEdit*>(window->focusWidget()) != nullptr; }));
    xdotool({"type", "--delay", "20", "hello"});
    EXPECT_TRUE(waitFor([&] { return window->focusedFieldText() == QStringLiteral("hello"); }))
        << window->focusedFieldText().toStdString();
    EXPECT_EQ(windows.typed(), "") << "the window in front got none of it";

    std::vector<int> picks;
    QObject::connect(model.get(), &app::IslandModel::pickResult, [&](int n) { picks.push_back(n); });
    xdotool({"key", "ctrl+3", "ctrl+0", "ctrl+alt+4"});
    pump(300);
    EXPECT_EQ(picks, std::vector<int>{3});

    // A state without the field gives the keyboard back to the window that had it, but the
    // island still holds it for a field that comes back.
    showCompact(true);
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    EXPECT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->id == front; }));
    EXPECT_TRUE(window->holdsKeyboard());
    showCompact(true, true);
    EXPECT_TRUE(waitFor([&] { return window->hasKeyboard(); })) << "the field takes it back without being asked";

    // The user clicks into another window: the island lets go for good.
    XSession::instance().run({"xdotool", "mousemove", "--window", std::to_string(front), "100", "100", "click", "1"});
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    EXPECT_FALSE(window->holdsKeyboard());
    model->setContent(std::nullopt);
    showCompact(true, true);
    pump(300);
    EXPECT_FALSE(window->hasKeyboard());

    // The widget settles without a field (the controller says so): the keyboard goes back for
    // good, and a field that a key brings later leaves it with the window in front.
    window->takeKeyboardIfNeeded();
    ASSERT_TRUE(waitFor([&] { return window->hasKeyboard(); }));
    showCompact(true);
    window->settleKeyboard();
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    EXPECT_FALSE(window->holdsKeyboard());
    showCompact(true, true);
    pump(300);
    EXPECT_FALSE(window->hasKeyboard()) << "settled, the island takes no keyboard by itself";
    EXPECT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->id == front; }));
}

// The launcher's finished answer, longer than the card, while the island holds the keyboard for
// its follow-up field: the arrows and the page keys typed on the X server scroll the card, letters
// still go to the field; once the user clicked into another window they scroll nothing.
TEST_F(WindowTest, TheKeysScrollALongAnswerWhileTheIslandHoldsTheKeyboard)
{
    makeWindow();
    TestWindows windows;
    const auto front = windows.open("front", "FrontProbe", QRect(200, 700, 400, 300));
    std::ifstream file(std::string(SHIPPED_WIDGETS) + "/system/ai/widget.json", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string reply = "The build fails in its last step.\n\n```\n";
    for (int i = 1; i <= 40; ++i)
        reply += "step " + std::to_string(i) + ": copied the build folder\n";
    reply += "```\n\nFree some space and run it again.";
    const auto rendered = spec::render(spec::WidgetSpec::fromJSON(bytes.str()), "answered",
        core::JSONValue::object({{"chat", core::JSONValue::object({{"question", "Why?"}, {"reply", reply}})}}));
    ASSERT_TRUE(rendered);
    app::IslandContent content;
    content.rendered = *rendered;
    content.base = folder.path();
    content.key = QStringLiteral("ai.answered");
    model->setContent(content);
    model->setExpanded(true);
    window->view().settle();
    window->takeKeyboardIfNeeded();
    ASSERT_TRUE(waitFor([&] { return window->hasKeyboard(); }));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QLineEdit*>(window->focusWidget()) != nullptr; }));
    app::IslandView& view = window->view();
    ASSERT_TRUE(view.scrolledBlocks()) << "the answer is taller than the card may be";
    const auto top = [&] { return view.itemRect("0.markdown").value_or(QRectF()).top(); };
    const double first = top();

    xdotool({"key", "Page_Down"});
    EXPECT_TRUE(waitFor([&] { return top() < first - 100; })) << "Page Down scrolls towards the end";
    const double paged = top();
    xdotool({"key", "Up"});
    EXPECT_TRUE(waitFor([&] { return top() > paged + 10; })) << "Up scrolls back a line";
    xdotool({"type", "--delay", "20", "ok"});
    EXPECT_TRUE(waitFor([&] { return window->focusedFieldText() == QStringLiteral("ok"); }))
        << window->focusedFieldText().toStdString();

    // The user clicks into another window: its keys are its own and the card stays.
    XSession::instance().run({"xdotool", "mousemove", "--window", std::to_string(front), "100", "100", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    const double before = top();
    xdotool({"key", "Page_Down", "Page_Up", "Down"});
    pump(300);
    EXPECT_EQ(top(), before);
}

// Nobody asked the island for the keyboard (a preview, or the user went elsewhere first): a
// click into its field takes it, and what is typed next goes to the field.
TEST_F(WindowTest, AClickIntoTheFieldTakesTheKeyboard)
{
    makeWindow();
    TestWindows windows;
    const auto front = windows.open("front", "FrontProbe", QRect(200, 600, 400, 300));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->id == front; }));
    showCompact(true, true);
    model->setExpanded(true);
    window->view().settle();
    pump(100);
    ASSERT_FALSE(window->hasKeyboard());
    const auto field = window->view().itemRect("1.input");
    ASSERT_TRUE(field);
    const QPoint at = window->mapToGlobal(field->center().toPoint());
    xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return window->hasKeyboard(); })) << "the click gave the panel the keyboard";
    xdotool({"type", "--delay", "20", "hello"});
    EXPECT_TRUE(waitFor([&] { return window->focusedFieldText() == QStringLiteral("hello"); }))
        << window->focusedFieldText().toStdString();
    EXPECT_EQ(windows.typed(), "") << "the window in front got none of it";
    EXPECT_TRUE(window->holdsKeyboard());

    // Leaving the field's content gives the keyboard back to the window that had it.
    model->setContent(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->id == front; }));
}

// The shown widget's keys, typed by another program (xdotool) after a shortcut sent the same way,
// act while the pointer rests on the island: they are the user's keys.
TEST_F(WindowTest, KeysFromAnotherProgramActOnTheWidgetUnderThePointer)
{
    tessellon::testing::TemporaryFolder shipped;
    shipped.write("library/tea/widget.json", R"({"id": "tea", "shortcut": "ctrl+opt+k", "initial": "steeping",
        "states": {
          "steeping": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "4:59"}},
                       "expanded": {"blocks": [{"text": "Steeping"}]},
                       "keys": [{"key": "s", "label": "Stop", "do": [{"go": "stopped"}]}]},
          "stopped": {"task": true, "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "done"}}}}})");
    shipped.write("library.json", R"({"on": ["tea"]})");
    makeWindow();
    defaults->setString(QStringLiteral("fallbackWidget"), QString());
    WidgetController controller(*window, *defaults, shipped.path(), nullptr, {}, nullptr);
    controller.start({});
    TestWindows windows;
    tessellon::testing::openInFront(windows, "front", QRect(200, 600, 400, 300), "FrontProbe");
    tessellon::testing::AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    const auto state = [&] { return tessellon::testing::shownState(controller); };

    xdotool({"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitFor([&] { return state() == "tea.steeping"; })) << state();
    window->view().settle();
    pump(100);
    const QPoint over = window->islandRect().center().toPoint();
    xdotool({"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    ASSERT_TRUE(waitFor([&] { return model->hovering(); }));
    xdotool({"key", "s"});
    EXPECT_TRUE(waitFor([&] { return state() == "tea.stopped"; })) << state();
}

// The time our thread of this name has waited for a processor while ready to run, in ms.
double waitedForAProcessorMs(const std::string& threadName)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = tessellon::testing::readFile((task.path() / "comm").string());
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (name == threadName)
            return double(tessellon::testing::waitedForAProcessorNs(tessellon::testing::readFile((task.path() / "schedstat").string()).c_str())) / 1e6;
    }
    return 0;
}

// A terminal in front; the user opens a widget by its shortcut and types a line with Return at
// once, before the widget's field exists (its first state is still loading). The line goes to the
// field and is sent from there; the terminal, which records every byte it gets, gets none of it.
// No key waits for us: the tap's own thread moves the keyboard before the next key comes, and only
// a machine that keeps that thread from a processor for longer than a key's interval lets the first
// keys reach the terminal, each key then going to one of the two, in order.
TEST_F(WindowTest, KeysTypedBeforeTheFieldShowsGoToTheFieldNotTheWindowBehind)
{
    REQUIRE_X_SESSION("xterm", "xdotool");
    tessellon::testing::TemporaryFolder shipped;
    const std::string release = (shipped / "loaded").string(); // the loading state ends once it exists
    shipped.write("library/jot/widget.json", R"({"id": "jot", "shortcut": "ctrl+opt+j", "initial": "loading",
        "states": {
          "loading": {"on_enter": [{"run": "load.sh", "then": "note", "else": "note"}],
                      "compact": {"leading": {"symbol": "note.text"}, "trailing": "spinner"}},
          "note": {"task": true, "open": true, "compact": {"leading": {"symbol": "note.text"}},
                   "expanded": {"blocks": [{"input": {"placeholder": "Add a line",
                                                      "do": [{"set": {"line": "{{ item.text }}"}}, {"go": "kept"}]}}]}},
          "kept": {"task": true, "compact": {"leading": {"symbol": "note.text"}, "trailing": {"text": "{{ line }}"}},
                   "expanded": {"blocks": [{"text": "Kept: {{ line }}"}]}}}})");
    shipped.write("library/jot/load.sh", "while [ ! -e '" + release + "' ]; do sleep 0.02; done\necho '{}'\n");
    shipped.write("library.json", R"({"on": ["jot"]})");
    makeWindow();
    defaults->setString(QStringLiteral("fallbackWidget"), QString());
    WidgetController controller(*window, *defaults, shipped.path(), nullptr, {}, nullptr);
    controller.start({});

    // The terminal writes each byte it is given to a file, unechoed and unbuffered.
    const std::string received = (shipped / "received").string();
    const pid_t terminal = tessellon::testing::spawnProcess(
        {QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString(), "-T", "RecordingTerminal", "-geometry",
         "80x20+200+600", "-e", "sh", "-c", "stty raw -echo; exec cat > \"$0\"", received},
        {}, -1, -1, -1);
    struct Ended {
        pid_t pid;
        ~Ended()
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } ended{terminal};
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(received); }, 20000)) << "the terminal did not start";
    const auto front = XSession::instance().read({"xdotool", "search", "--sync", "--name", "RecordingTerminal"});
    ASSERT_FALSE(front.empty());
    XSession::instance().run({"xdotool", "windowactivate", "--sync", front});
    auto got = [&] { return tessellon::testing::readFile(received); };
    xdotool({"type", "a"});
    ASSERT_TRUE(waitFor([&] { return got() == "a"; })) << "the terminal records what reaches it: " << got();

    tessellon::testing::AttachedKeyTap keyTap(controller);
    ASSERT_TRUE(keyTap.attach());
    const auto state = [&] { return tessellon::testing::shownState(controller); };

    // One xdotool run, which holds this thread: every key is sent before the shortcut is even
    // decided here, and only the tap's thread can move the keyboard meanwhile.
    const std::string line = "echo typed too early";
    const double tapWaitedBefore = waitedForAProcessorMs("key tap");
    xdotool({"key", "ctrl+alt+j", "type", "--delay", "15", line});
    xdotool({"key", "Return"});
    const double tapWaited = waitedForAProcessorMs("key tap") - tapWaitedBefore;
    ASSERT_TRUE(waitFor([&] { return state() == "jot.loading"; })) << state();
    // Each key went once: to the terminal, or to the island, which keeps it.
    const std::string keys = line + "\r";
    EXPECT_TRUE(waitFor([&] { return got().size() - 1 + std::size_t(window->keptKeys()) == keys.size(); }))
        << "kept while loading: " << window->keptKeys() << ", the terminal got " << got();
    const std::string early = got().substr(1);
    ASSERT_EQ(keys.substr(0, early.size()), early) << "the terminal got only keys that came before the keyboard moved";
    if (tapWaited < 15)
        EXPECT_EQ(early, "") << "the tap's thread waited " << tapWaited << " ms for a processor";
    else if (!early.empty())
        std::cout << "The tap's thread waited " << tapWaited << " ms for a processor; the terminal got the first "
                  << early.size() << " keys.\n";
    EXPECT_TRUE(window->hasKeyboard());
    EXPECT_EQ(window->focusedFieldText(), QString()) << "no field yet";
    screenshot("keys-typed-early-loading");

    shipped.write("loaded", "");
    EXPECT_TRUE(waitFor([&] { return state() == "jot.kept"; }, 10000)) << state();
    const auto* kept = controller.runtime().data().count("line") ? controller.runtime().data().at("line").string() : nullptr;
    EXPECT_EQ(kept ? *kept : std::string("(none)"), line.substr(std::min(early.size(), line.size())))
        << "the field got the rest of the line and its Return";
    EXPECT_EQ(window->keptKeys(), 0);
    EXPECT_TRUE(waitFor([&] {
        window->view().settle();
        return !window->view().itemRect("0.input") && window->view().itemRect("0.text");
    })) << "the card shows what was kept";
    pump(100);
    screenshot("keys-typed-early-kept");

    // The card without a field gives the keyboard back: the next key is the terminal's, and it is
    // the only one it got after the first.
    EXPECT_TRUE(waitFor([&] { return !window->hasKeyboard(); }));
    xdotool({"type", "b"});
    EXPECT_TRUE(waitFor([&] { return got() == "a" + early + "b"; })) << got();
    EXPECT_EQ(got(), "a" + early + "b");
}

// The pieces spray sideways from under the display's top edge, spread over 2π/7, and gravity
// carries them down through the window for some two seconds, well within their 4 s of life.
TEST(ConfettiTest, PiecesSpraySidewaysAndFallThroughTheDisplay)
{
    const double window = 1080 * 0.8;
    for (const double direction : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        for (const double speed : {-1.0, 0.0, 1.0}) {
            SCOPED_TRACE(::testing::Message() << direction << " " << speed);
            const QPointF v = Confetti::launch(direction, speed);
            EXPECT_GT(v.x(), 0) << "to the right";
            EXPECT_LE(std::abs(std::atan2(v.y(), v.x())), std::numbers::pi / 7 + 1e-9);
            EXPECT_NEAR(std::hypot(v.x(), v.y()), 200 + 100 * speed, 1e-9);
            double seconds = 0;
            while (seconds < 10 && Confetti::flight(QPointF(0, 20), v, seconds).y() < window)
                seconds += 0.01;
            EXPECT_GT(seconds, 1.7) << "in sight";
            EXPECT_LT(seconds, 4.0) << "gone before the piece's life ends";
        }
    }
    EXPECT_NEAR(std::atan2(Confetti::launch(1, 0).y(), Confetti::launch(1, 0).x()), std::numbers::pi / 7, 1e-9)
        << "the spread's edge";
    EXPECT_EQ(Confetti::flight(QPointF(5, 20), QPointF(200, 0), 1), QPointF(205, 20 + 210)) << "gravity 420 down";
}

TEST_F(WindowTest, ConfettiFliesClickThroughAndGoes)
{
    makeWindow();
    PressProbe below(QRect(960, 300, 600, 400));
    pump(200);
    Confetti::burst(QRect(1000, 0, 500, 560), *screens, *panels);
    QElapsedTimer first;
    first.start();
    ASSERT_EQ(Confetti::windows().size(), 1);
    const QWidget* confetti = Confetti::windows().front();
    EXPECT_EQ(confetti->geometry(), QRect(960, 0, 960, 864)) << "the top 80 % of the display the rectangle touches";
    pump(350);
    const QImage shot = screenshot("confetti");
    int colourful = 0;
    for (int y = 0; y < 864; y += 2) {
        for (int x = 960; x < 1920; x += 2) {
            const QColor c = shot.pixelColor(x, y);
            colourful += c.saturation() > 120 && c.value() > 120 && QRect(960, 300, 600, 400).contains(x, y) == false;
        }
    }
    EXPECT_GT(colourful, 20);
    xdotool({"mousemove", "1200", "500", "click", "1"});
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; })) << "clicks pass through the confetti";

    pump(300);
    Confetti::burst(QRect(-5000, -5000, 10, 10), *screens, *panels);
    QElapsedTimer second;
    second.start();
    ASSERT_EQ(Confetti::windows().size(), 2);
    EXPECT_EQ(Confetti::windows().back()->geometry().topLeft(), QPoint(0, 0)) << "off every display: the primary one";
    EXPECT_TRUE(waitFor([] { return Confetti::windows().size() == 1; }, 6000));
    EXPECT_GE(first.elapsed(), Confetti::closeMs - 50) << "each closes 4.5 s after its own burst";
    EXPECT_EQ(Confetti::windows().front()->geometry().topLeft(), QPoint(0, 0)) << "the first one went";
    EXPECT_TRUE(waitFor([] { return Confetti::windows().isEmpty(); }, 6000));
    EXPECT_GE(second.elapsed(), Confetti::closeMs - 50);
}

// The burst greets the user from behind the island; without a compositor its pieces are cut out
// exactly, with no dark edge around them.
TEST_F(WindowTest, ConfettiFliesBehindTheIslandWithoutDarkEdges)
{
    QWidget desktop(nullptr, Qt::Window | Qt::FramelessWindowHint);
    desktop.setGeometry(0, 0, 1920, 1080);
    desktop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    desktop.setPalette(palette);
    desktop.show();
    // Under load the desktop can be drawn late; a black screen would count as dark edges.
    ASSERT_TRUE(waitFor([&] { return screenshot("confetti-desktop").pixelColor(100, 700) == QColor(Qt::white); }, 10000));
    makeWindow();
    window->raise();
    showCompact(true);
    model->setExpanded(true);
    window->view().settle();
    pump(200);
    ASSERT_FALSE(panels->hasCompositor());

    Confetti::burst(window->frameGeometry(), *screens, *panels, window.get());
    ASSERT_EQ(Confetti::windows().size(), 1);
    // It closes by itself 4.5 s after the burst.
    QPointer<QWidget> confetti = Confetti::windows().front();
    ASSERT_TRUE(waitFor([&] { return confetti && confetti->windowHandle() && isViewable(confetti->windowHandle()->winId()); }, 1000));
    auto below = [&] {
        const auto order = stackingOrder();
        const auto at = [&](quint64 id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
        return confetti && at(confetti->windowHandle()->winId()) < at(window->windowHandle()->winId());
    };
    EXPECT_TRUE(waitFor(below, 1000)) << "stacked below the island";

    const QRect island = window->view().islandRect().translated(window->geometry().topLeft()).toAlignedRect();
    // Inside the island's drawn outline, clear of its smoothed edge.
    const auto deepInside = [&](int x, int y) {
        const QPointF point = QPointF(x, y) - window->geometry().topLeft();
        for (const QPointF step : {QPointF(-4, 0), QPointF(4, 0), QPointF(0, -4), QPointF(0, 4)})
            if (!window->view().containsPoint(point + step))
                return false;
        return true;
    };
    int over = 0;
    int flying = 0;
    int dark = 0;
    // The pieces pass the island's card within half a second; a loaded machine draws fewer frames,
    // so shots go on (while the burst lasts) until some show pieces flying.
    QElapsedTimer shots;
    shots.start();
    for (int shot = 0; shot < 4 || (flying <= 20 && shots.elapsed() < 3000); ++shot) {
        pump(40);
        const QImage picture = screenshot("confetti-behind-" + std::to_string(shot));
        for (int y = 0; y < 864; ++y) {
            for (int x = 0; x < 960; ++x) {
                const QColor c = picture.pixelColor(x, y);
                const bool colourful = c.saturation() > 120 && c.value() > 120;
                if (island.adjusted(4, 4, -4, -4).contains(x, y))
                    // The card's rounded corners leave the pieces behind them in sight.
                    over += colourful && deepInside(x, y);
                else if (!island.adjusted(-3, -3, 3, 3).contains(x, y)) {
                    flying += colourful;
                    dark += c.value() < 90;
                }
            }
        }
    }
    EXPECT_EQ(over, 0) << "pieces drawn over the island";
    EXPECT_GT(flying, 20) << "the burst flies around it";
    EXPECT_EQ(dark, 0) << "dark pixels around the pieces";
    EXPECT_TRUE(waitFor([] { return Confetti::windows().isEmpty(); }, 6000));
}

TEST_F(WindowTest, OurCapturesLeaveOutAWindowThatAsksToBeHidden)
{
    makeWindow();
    window->setShownInCaptures(false);
    EXPECT_NE(XSession::instance().read({"xprop", "-id", std::to_string(window->winId()), platform::x11::X11PanelWindows::hiddenFromCapturesAtom})
                  .find("= 1"),
        std::string::npos);
    window->setShownInCaptures(true);
    EXPECT_NE(XSession::instance().read({"xprop", "-id", std::to_string(window->winId()), platform::x11::X11PanelWindows::hiddenFromCapturesAtom})
                  .find("not found"),
        std::string::npos);

    // Another program's window (no pid of ours) that asks to be left out.
    TestWindows windows;
    const auto other = windows.openSolid(QRect(100, 600, 200, 200), 0xff0000, false);
    platform::x11::X11ScreenCapture capture;
    auto red = [&](bool leaveOutOurs) {
        const auto picture = capture.captureRegion(QRect(150, 650, 10, 10), leaveOutOurs);
        const auto rgba = picture ? picture->rgba() : core::PixelBuffer{};
        return picture && rgba.bytes[0] > 200 && rgba.bytes[1] < 50;
    };
    EXPECT_TRUE(red(true));
    panels->setHiddenFromCaptures(other, true);
    EXPECT_FALSE(red(true)) << "left out like our own windows";
    EXPECT_TRUE(red(false)) << "a capture that keeps our windows keeps it too";
    panels->setHiddenFromCaptures(other, false);
    EXPECT_TRUE(red(true));
}

} // namespace
} // namespace tessellon::widgets::testing

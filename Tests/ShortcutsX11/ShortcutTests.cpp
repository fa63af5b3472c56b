// SPDX-License-Identifier: MIT
#include "PlatformX11/XKeyboard.h"
#include "Support/ShortcutSetup.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace tessellon::widgets::testing {
namespace {

using tessellon::testing::application;
using tessellon::testing::AttachedKeyTap;
using tessellon::testing::openInFront;
using tessellon::testing::ShippedController;
using tessellon::testing::shownState;
using tessellon::testing::shownWidget;
using tessellon::testing::TestWindows;
using tessellon::testing::waitFor;
using tessellon::testing::XSession;

// A widget shortcut pressed with xdotool opens the widget and folds it away again; the press is
// withheld from the window in front, a held key asks once, and typing goes on arriving.
TEST(GlobalShortcuts, PressesFromAnotherProgramOpenAndDismissWidgetsAndTheKeyboardStaysFree)
{
    application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    if (const auto lacking = XSession::lacking("xdotool"); !lacking.empty())
        GTEST_SKIP() << lacking;

    ShippedController setup({
        {"system/ai/widget.json", R"({"id": "ai", "shortcut": "ctrl+shift+l", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})"},
        {"library/notes/widget.json", R"({"id": "notes", "shortcut": "ctrl+shift+p", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "notes"}}}}})"},
        {"library.json", R"({"on": ["notes"]})"},
    });
    auto& controller = setup.controller;
    TestWindows windows;
    openInFront(windows, "keys");

    ASSERT_EQ(controller.runtime().widgets().count("notes"), 1u) << (controller.runtime().errors().empty() ? "" : controller.runtime().errors().front());
    // Another program holds the launcher's combination before we ask for it.
    windows.grabElsewhere('l', 0x04 | 0x01);
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.host.readDesktopKeys());
    ASSERT_TRUE(keys.attach());
    EXPECT_EQ(controller.launcherClash(), "another program");
    const auto shown = [&] { return shownWidget(controller); };

    XSession::instance().run({"xdotool", "key", "ctrl+shift+p"});
    EXPECT_TRUE(waitFor([&] { return shown() == "notes"; }, std::chrono::seconds(5)));
    XSession::instance().run({"xdotool", "key", "ctrl+shift+p"});
    EXPECT_TRUE(waitFor([&] { return shown().empty(); }, std::chrono::seconds(5))) << "the second press folds it away";

    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(windows.typed().find_first_of("pP"), std::string::npos) << "shortcut presses are withheld from the window in front";

    // Held down: one press, no repeats reopening or closing it (the repeats go on to the window).
    XSession::instance().run({"xdotool", "keydown", "ctrl+shift+p"});
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    XSession::instance().run({"xdotool", "keyup", "ctrl+shift+p"});
    EXPECT_TRUE(waitFor([&] { return shown() == "notes"; }, std::chrono::seconds(5)));
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(shown(), "notes");

    XSession::instance().run({"xdotool", "type", "ok"});
    std::string typed;
    EXPECT_TRUE(waitFor([&] { return (typed += windows.typed()).find("ok") != std::string::npos; }, std::chrono::seconds(5)))
        << "typed: " << typed;
}

// A shortcut typed as one burst (xdotool key ctrl+alt+k sends every press and release at once)
// opens a task; keys typed by another tool afterwards are the user's plain keys: the hint keys of
// the shown widget act while the pointer is over the island, and Escape folds the task away.
TEST(GlobalShortcuts, KeysAfterABurstShortcutArriveWithoutItsModifiers)
{
    application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    if (const auto lacking = XSession::lacking("xdotool"); !lacking.empty())
        GTEST_SKIP() << lacking;

    ShippedController setup({
        {"library/tea/widget.json", R"({"id": "tea", "shortcut": "ctrl+opt+k", "initial": "steeping",
        "states": {
          "steeping": {"task": true, "compact": {"leading": {"text": "tea"}},
                       "keys": [{"key": "s", "label": "Stop", "do": [{"go": "stopped"}]}]},
          "stopped": {"task": true, "compact": {"leading": {"text": "stopped"}}}}})"},
        {"library.json", R"({"on": ["tea"]})"},
    });
    auto& controller = setup.controller;
    auto& model = setup.model;
    ASSERT_EQ(controller.runtime().widgets().count("tea"), 1u) << (controller.runtime().errors().empty() ? "" : controller.runtime().errors().front());

    TestWindows windows;
    openInFront(windows, "keys");
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    const auto state = [&] { return shownState(controller); };

    XSession::instance().run({"xdotool", "key", "ctrl+alt+k"});
    ASSERT_TRUE(waitFor([&] { return state() == "tea.steeping"; }, std::chrono::seconds(5)));
    model.setHovering(true);
    XSession::instance().run({"xdotool", "key", "s"});
    EXPECT_TRUE(waitFor([&] { return state() == "tea.stopped"; }, std::chrono::seconds(5))) << state();
    model.setHovering(false);
    XSession::instance().run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return state().empty(); }, std::chrono::seconds(5))) << state();
}

// The launcher, which the next tests open by the shortcut they record for it.
constexpr const char* aiAsATask = R"({"id": "ai", "initial": "main", "states": {"main": {"task": true, "compact": {"leading": {"text": "ai"}}}}})";

// The user records the launcher's shortcut under a German layout (Ctrl+Alt+Z, on the key the US
// layout has Y on) and switches to the US layout while Tessellon runs: Ctrl+Alt+Z still opens the
// launcher and is withheld from the window in front, and Ctrl+Alt+Y is that window's, as typed.
TEST(GlobalShortcuts, ARecordedShortcutFollowsTheKeyboardLayout)
{
    application();
    REQUIRE_X_SESSION("xdotool", "setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "de"}), 0);

    ShippedController setup({
        {"system/ai/widget.json", aiAsATask},
        {"library.json", R"({"on": []})"},
    });
    auto& controller = setup.controller;
    auto& defaults = setup.defaults;
    TestWindows windows;
    openInFront(windows, "keys");
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    const auto shown = [&] { return shownWidget(controller); };

    // Recorded as the settings window's key press under that layout makes it: the Z key.
    controller.setRecordingShortcut(std::string("ai"));
    ASSERT_TRUE(controller.recordKey(*spec::KeyCombo::parse("ctrl+opt+z")));
    ASSERT_FALSE(controller.recordingShortcut());
    tessellon::testing::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.heldByAnother(keyboard.keycodeOf('z'), 0x04 | 0x08)) << "held on the German Z key";
    const auto stored = defaults.json(QStringLiteral("widgetShortcuts"));
    const auto* recorded = stored ? (*stored)["ai"] : nullptr;
    ASSERT_TRUE(recorded && recorded->string());
    EXPECT_EQ(*recorded->string(), "ctrl+opt+z");

    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    const std::uint8_t z = keyboard.keycodeOf('z');
    const std::uint8_t y = keyboard.keycodeOf('y');
    ASSERT_TRUE(tessellon::testing::tapHearsKeyAs(keys.tap, keyboard, z, "z"));
    EXPECT_TRUE(keyboard.heldByAnother(z, 0x04 | 0x08)) << "the shortcut's grab follows the layout";
    EXPECT_FALSE(keyboard.heldByAnother(y, 0x04 | 0x08));
    windows.typed();
    XSession::instance().run({"xdotool", "key", "ctrl+alt+z"});
    EXPECT_TRUE(waitFor([&] { return shown() == "ai"; }, std::chrono::seconds(5))) << "the launcher opens";
    XSession::instance().run({"xdotool", "key", "ctrl+alt+y", "type", "ok"});
    std::string typed;
    EXPECT_TRUE(waitFor([&] { return (typed += windows.typed()).find("ok") != std::string::npos; }, std::chrono::seconds(5)));
    EXPECT_EQ(typed, "yok") << "Ctrl+Alt+Y reaches the window, Ctrl+Alt+Z does not";
}

// With "us,ru" and the Russian group switched on, the user presses the letter shortcuts of the
// launcher, App Notes and the clipboard history on the keys that carry those letters in the US
// group: each opens its widget and the terminal in front gets none of them; a plain key is still
// the terminal's.
TEST(GlobalShortcuts, LetterShortcutsActInARussianGroup)
{
    application();
    REQUIRE_X_SESSION("xdotool", "setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    tessellon::testing::XKeyboard keyboard;
    std::map<char, std::uint8_t> key;
    for (const char letter : std::string("knvx"))
        ASSERT_TRUE(key[letter] = keyboard.keycodeOf(std::uint32_t(letter))) << letter;
    const std::uint8_t control = keyboard.keycodeOf(0xffe3);
    const std::uint8_t alt = keyboard.keycodeOf(0xffe9);
    ASSERT_TRUE(control && alt);
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us,ru"}), 0);

    ShippedController setup({
        {"system/ai/widget.json", aiAsATask},
        {"library/app-notes/widget.json", R"({"id": "app-notes", "shortcut": "ctrl+alt+n", "initial": "main",
        "states": {"main": {"task": true, "compact": {"leading": {"text": "notes"}}}}})"},
        {"library/clipboard/widget.json", R"({"id": "clipboard", "shortcut": "ctrl+alt+v", "initial": "main",
        "states": {"main": {"task": true, "compact": {"leading": {"text": "clips"}}}}})"},
        {"library.json", R"({"on": ["app-notes", "clipboard"]})"},
    });
    auto& controller = setup.controller;
    ASSERT_EQ(controller.runtime().widgets().count("clipboard"), 1u) << (controller.runtime().errors().empty() ? "" : controller.runtime().errors().front());
    TestWindows windows;
    openInFront(windows, "terminal");
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    // The launcher's shortcut as the user recorded it in the US group.
    controller.setRecordingShortcut(std::string("ai"));
    ASSERT_TRUE(controller.recordKey(*spec::KeyCombo::parse("ctrl+opt+k")));
    const auto shown = [&] { return shownWidget(controller); };

    keyboard.lockGroup(1);
    ASSERT_TRUE(tessellon::testing::tapHearsKeyAs(keys.tap, keyboard, key['k'], "")) << "the Russian group is taken in";
    windows.typed();
    const std::pair<char, const char*> presses[] = {{'k', "ai"}, {'n', "app-notes"}, {'v', "clipboard"}};
    for (const auto& [letter, widget] : presses) {
        SCOPED_TRACE(widget);
        keyboard.press({control, alt, key[letter]});
        EXPECT_TRUE(waitFor([&] { return shown() == widget; }, std::chrono::seconds(5))) << shown();
    }
    // The same keys without Control and Alt type Russian letters into the terminal; its core
    // symbols are read as the first group's.
    keyboard.press({key['x']});
    std::string typed;
    EXPECT_TRUE(waitFor([&] { return (typed += windows.typed()).find('x') != std::string::npos; }, std::chrono::seconds(5)));
    EXPECT_EQ(typed, "x") << "no shortcut reached the terminal";
}

} // namespace
} // namespace tessellon::widgets::testing

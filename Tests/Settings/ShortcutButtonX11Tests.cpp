// SPDX-License-Identifier: MIT
// The shortcut button on a real X server over the real key tap, driven by xdotool: a recording
// takes the keys of its own window, the recorded shortcut opens the widget, and switching to
// another window ends the recording.
#include "PlatformX11/XKeyboard.h"
#include "Support/ShortcutSetup.h"

#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::AttachedKeyTap;
using tessellon::testing::ShippedController;
using tessellon::testing::shownWidget;
using tessellon::testing::XSession;
using tessellon::testing::waitFor;
using namespace std::chrono_literals;

void activate(QWidget& window)
{
    tessellon::testing::activate(window.winId());
    waitFor([&] { return window.isActiveWindow(); }, 5s);
}

// The launcher and a Notes widget without a shortcut, the one the user records.
const ShippedController::Files notesWithoutAShortcut = {
    {"system/ai/widget.json", R"({"id": "ai", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})"},
    {"library/notes/widget.json", R"({"id": "notes", "name": "Notes", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "notes"}}}}})"},
    {"library.json", R"({"on": ["notes"]})"},
};

TEST(ShortcutButtonX11, RecordsCtrlAltKThatThenOpensTheWidgetAndEndsOnAWindowSwitch)
{
    REQUIRE_X_SESSION("xdotool");
    ShippedController setup(notesWithoutAShortcut);
    auto& controller = setup.controller;
    ASSERT_EQ(controller.runtime().widgets().count("notes"), 1u);
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    const auto shown = [&] { return shownWidget(controller); };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* button = new ShortcutButton(controller, "notes", &window);
    layout->addWidget(button);
    window.setGeometry(100, 100, 360, 160);
    window.show();
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(600, 100, 300, 60);
    other.show();
    activate(window);
    field->setFocus();

    EXPECT_EQ(button->label(), QStringLiteral("Record Shortcut"));
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(button->recording());
    XSession::instance().run({"xdotool", "type", "--delay", "30", "ab"});
    EXPECT_TRUE(waitFor([&] { return field->text() == QStringLiteral("ab"); }, 5s)) << "ignored keys reach the field";
    EXPECT_TRUE(button->recording());
    XSession::instance().run({"xdotool", "key", "ctrl+alt+k"});
    ASSERT_TRUE(waitFor([&] { return !button->recording(); }, 5s));
    EXPECT_EQ(controller.shortcut("notes"), spec::KeyCombo::parse("ctrl+opt+k"));
    EXPECT_EQ(button->label(), QStringLiteral("Ctrl+Alt+K"));

    // The new shortcut opens the widget from wherever the user is.
    activate(other);
    XSession::instance().run({"xdotool", "key", "ctrl+alt+k"});
    EXPECT_TRUE(waitFor([&] { return shown() == "notes"; }, 5s));
    XSession::instance().run({"xdotool", "key", "ctrl+alt+k"});
    EXPECT_TRUE(waitFor([&] { return shown().empty(); }, 5s));

    // Switching windows during a recording ends it; what is typed there stays there.
    activate(window);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(button->recording());
    activate(other);
    EXPECT_TRUE(waitFor([&] { return !button->recording(); }, 5s));
    XSession::instance().run({"xdotool", "type", "--delay", "30", "xy"});
    XSession::instance().run({"xdotool", "key", "ctrl+alt+j"});
    EXPECT_TRUE(waitFor([&] { return other.text() == QStringLiteral("xy"); }, 5s)) << other.text().toStdString();
    EXPECT_EQ(controller.shortcut("notes"), spec::KeyCombo::parse("ctrl+opt+k"));
}

// The user records a shortcut while the Russian group of "us,ru" is in use, pressing Control, Alt
// and the key that carries K in the US group: the K is recorded, and the shortcut acts in that group.
TEST(ShortcutButtonX11, ARecordingInARussianGroupTakesTheLatinLetter)
{
    REQUIRE_X_SESSION("xdotool", "setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    tessellon::testing::XKeyboard keyboard;
    const std::uint8_t k = keyboard.keycodeOf('k');
    const std::uint8_t control = keyboard.keycodeOf(0xffe3);
    const std::uint8_t alt = keyboard.keycodeOf(0xffe9);
    ASSERT_TRUE(k && control && alt);
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us,ru"}), 0);
    keyboard.lockGroup(1);

    ShippedController setup(notesWithoutAShortcut);
    auto& controller = setup.controller;
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());
    ASSERT_TRUE(tessellon::testing::tapHearsKeyAs(keys.tap, keyboard, k, "")) << "the Russian group is taken in";

    QWidget window;
    window.setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(&window);
    auto* button = new ShortcutButton(controller, "notes", &window);
    layout->addWidget(button);
    window.setGeometry(100, 100, 360, 120);
    window.show();
    activate(window);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(button->recording());
    keyboard.press({control, alt, k});
    ASSERT_TRUE(waitFor([&] { return !button->recording(); }, 5s));
    EXPECT_EQ(controller.shortcut("notes"), spec::KeyCombo::parse("ctrl+opt+k"));
    EXPECT_EQ(button->label(), QStringLiteral("Ctrl+Alt+K"));
    keyboard.press({control, alt, k});
    EXPECT_TRUE(waitFor([&] { return shownWidget(controller) == "notes"; }, 5s)) << "and it acts in that group";
}

} // namespace
} // namespace tessellon::app::testing

// SPDX-License-Identifier: MIT
// The shortcut button on a real X server over the real key tap, driven by xdotool: a recording
// takes the keys of its own window, the recorded shortcut opens the widget, and switching to
// another window ends the recording.
#include "PlatformX11/XKeyboard.h"
#include "PlatformX11/XSession.h"
#include "Support/ControllerHostStub.h"
#include "WidgetRuntime/RuntimeFixture.h"

#include "Platform/Defaults.h"
#include "Platform/X11/X11KeyTap.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::XSession;
using tessellon::testing::waitFor;
using namespace std::chrono_literals;

void activate(QWidget& window)
{
    const std::string id = std::to_string(window.winId());
    XSession::instance().run({"xdotool", "windowactivate", "--sync", id});
    XSession::instance().run({"xdotool", "windowfocus", "--sync", id});
    waitFor([&] { return window.isActiveWindow(); }, 5s);
}

TEST(ShortcutButtonX11, RecordsCtrlAltKThatThenOpensTheWidgetAndEndsOnAWindowSwitch)
{
    REQUIRE_X_SESSION("xdotool");
    tessellon::testing::TemporaryFolder scratch;
    tessellon::testing::TemporaryFolder shipped;
    shipped.write("system/ai/widget.json", R"({"id": "ai", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})");
    shipped.write("library/notes/widget.json", R"({"id": "notes", "name": "Notes", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "notes"}}}}})");
    shipped.write("library.json", R"({"on": ["notes"]})");
    widgets::testing::FixedMeasurer measurer;
    GlyphWidths widths(measurer);
    IslandModel model(nullptr, widths);
    widgets::testing::PanelOnModel panel(model);
    platform::Defaults defaults(QString::fromStdString((scratch.path() / "settings.json").string()));
    defaults.setString(QStringLiteral("fallbackWidget"), QString());
    widgets::WidgetController controller(panel, defaults, shipped.path(), nullptr, {}, nullptr);
    controller.start({});
    ASSERT_EQ(controller.runtime().widgets().count("notes"), 1u);
    platform::x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    tessellon::testing::ControllerHostStub appHost(controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{}; };
    appHost.ulauncherHotkey = [] { return std::optional<std::string>(); };
    controller.attachKeyTap(&tap);
    auto shown = [&] {
        const auto& active = controller.runtime().active();
        return active ? active->id : std::string();
    };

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
    controller.attachKeyTap(nullptr);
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

    tessellon::testing::TemporaryFolder scratch;
    tessellon::testing::TemporaryFolder shipped;
    shipped.write("system/ai/widget.json", R"({"id": "ai", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})");
    shipped.write("library/notes/widget.json", R"({"id": "notes", "name": "Notes", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "notes"}}}}})");
    shipped.write("library.json", R"({"on": ["notes"]})");
    widgets::testing::FixedMeasurer measurer;
    GlyphWidths widths(measurer);
    IslandModel model(nullptr, widths);
    widgets::testing::PanelOnModel panel(model);
    platform::Defaults defaults(QString::fromStdString((scratch.path() / "settings.json").string()));
    defaults.setString(QStringLiteral("fallbackWidget"), QString());
    widgets::WidgetController controller(panel, defaults, shipped.path(), nullptr, {}, nullptr);
    controller.start({});
    platform::x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    tessellon::testing::ControllerHostStub appHost(controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{}; };
    appHost.ulauncherHotkey = [] { return std::optional<std::string>(); };
    controller.attachKeyTap(&tap);
    ASSERT_TRUE(tessellon::testing::tapHearsKeyAs(tap, keyboard, k, "")) << "the Russian group is taken in";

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
    const auto shown = [&] {
        const auto& active = controller.runtime().active();
        return active ? active->id : std::string();
    };
    keyboard.press({control, alt, k});
    EXPECT_TRUE(waitFor([&] { return shown() == "notes"; }, 5s)) << "and it acts in that group";
    controller.attachKeyTap(nullptr);
}

} // namespace
} // namespace tessellon::app::testing

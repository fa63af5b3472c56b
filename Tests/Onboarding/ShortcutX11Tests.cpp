// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "PlatformX11/XSession.h"
#include "PlatformX11/XWindows.h"

#include "IslandSpec/KeyCombo.h"
#include "Platform/X11/X11KeyTap.h"
#include "Support/ControllerHostStub.h"
#include "Tessellon/App/Onboarding/ShortcutStep.h"

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::TestWindows;
using tessellon::testing::waitFor;
using tessellon::testing::XSession;

// On a real X server: the launcher's keys held by another client show the clash on the shortcut
// step; a free combination recorded instead is heard, and its first press turns the step to tried.
TEST(ShortcutStepX11, AClashWithAnotherClientShowsAndAFreeCombinationCountsPresses)
{
    tessellon::testing::application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    if (const auto lacking = XSession::lacking("xdotool"); !lacking.empty())
        GTEST_SKIP() << lacking;

    tessellon::testing::TemporaryFolder scratch;
    tessellon::testing::TemporaryFolder shipped;
    shipped.write("system/ai/widget.json", R"({"id": "ai", "shortcut": "ctrl+shift+l", "initial": "main",)"
                                           R"( "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})");
    shipped.write("library.json", R"({"on": []})");
    widgets::testing::FixedMeasurer measurer;
    GlyphWidths widths(measurer);
    IslandModel island(nullptr, widths);
    widgets::testing::PanelOnModel panel(island);
    platform::Defaults defaults(QString::fromStdString((scratch.path() / "settings.json").string()));
    defaults.setString(QStringLiteral("fallbackWidget"), QString());
    widgets::WidgetController controller(panel, defaults, shipped.path(), nullptr, {}, nullptr);
    controller.start({});
    FakeRecorder recorder;
    AppModel app(defaults, recorder, controller, {});
    app.setPermissions(permissions(true, true, true));

    TestWindows windows;
    const auto front = windows.open("keys", "KeyProbe", QRect(200, 200, 300, 200));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
    windows.grabElsewhere('l', 0x04 | 0x01); // Control and Shift, before we ask for it
    platform::x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    tap.setDecisionTimeout(std::chrono::seconds(3));
    tessellon::testing::ControllerHostStub appHost(controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{}; };
    appHost.ulauncherHotkey = [] { return std::optional<std::string>(); };
    controller.attachKeyTap(&tap);

    ShortcutStep step(controller, app, std::nullopt);
    step.resize(520, 540);
    step.show();
    EXPECT_TRUE(waitFor([&] { return !step.warning().isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(step.warning(), QStringLiteral("Another program also uses Ctrl+Shift+L for one of its shortcuts. Record another one for Tessellon."));

    controller.setShortcut(spec::KeyCombo::parse("ctrl+shift+k"), "ai");
    EXPECT_TRUE(waitFor([&] { return step.caps().join(u'+') == u"Ctrl+Shift+K"; }, std::chrono::seconds(5)));
    EXPECT_TRUE(waitFor([&] { return step.warning().isEmpty(); }, std::chrono::seconds(5))) << step.warning().toStdString();
    EXPECT_FALSE(step.tried());
    XSession::instance().run({"xdotool", "key", "ctrl+shift+k"});
    EXPECT_TRUE(waitFor([&] { return step.tried(); }, std::chrono::seconds(5)));
    EXPECT_EQ(step.hint(), QStringLiteral("That's it. Press it anytime."));
    controller.attachKeyTap(nullptr);
}

} // namespace
} // namespace tessellon::app::testing

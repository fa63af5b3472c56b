// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "Support/ShortcutSetup.h"

#include "IslandSpec/KeyCombo.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/Onboarding/OnboardingWindow.h"
#include "Tessellon/App/Onboarding/ShortcutStep.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/Widgets/Model/ImageStore.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::AttachedKeyTap;
using tessellon::testing::openInFront;
using tessellon::testing::TestWindows;
using tessellon::testing::waitFor;
using tessellon::testing::XSession;

// The widget controller and the main window's model over a shipped "ai" widget with the given
// launcher keys, as the shortcut step sees them; paused while onboarding runs.
class StepSetup {
public:
    StepSetup(const char* shortcut, bool paused)
        : shipped({{"system/ai/widget.json", std::string(R"({"id": "ai", "shortcut": ")") + shortcut
                                                 + R"(", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})"},
                   {"library.json", R"({"on": []})"}},
                  paused)
    {
        app.setPermissions(permissions(true, true, true));
    }
    struct Parts {
        tessellon::testing::TemporaryFolder& scratch;
        platform::Defaults& defaults;
        GlyphWidths& widths;
        widgets::WidgetController& controller;
        AppModel& app;
    };
    Parts parts() { return {shipped.scratch, shipped.defaults, shipped.widths, shipped.controller, app}; }

private:
    tessellon::testing::ShippedController shipped;
    FakeRecorder recorder;
    AppModel app{shipped.defaults, recorder, shipped.controller, {}};
};

// On a real X server: the launcher's keys held by another client show the clash on the shortcut
// step; a free combination recorded instead is heard, and its first press turns the step to tried.
TEST(ShortcutStepX11, AClashWithAnotherClientShowsAndAFreeCombinationCountsPresses)
{
    tessellon::testing::application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    if (const auto lacking = XSession::lacking("xdotool"); !lacking.empty())
        GTEST_SKIP() << lacking;

    StepSetup setup("ctrl+shift+l", false);
    auto [scratch, defaults, widths, controller, app] = setup.parts();

    TestWindows windows;
    openInFront(windows, "keys");
    windows.grabElsewhere('l', 0x04 | 0x01); // Control and Shift, before we ask for it
    AttachedKeyTap keys(controller);
    ASSERT_TRUE(keys.attach());

    AgentSettings agents(defaults, AgentSettings::Host{.shell = {.home = scratch.path().string(), .shell = "/bin/false"},
                                       .executable = std::nullopt, .temporaryFolder = scratch.path().string(),
                                       .serverEnvironment = {}});
    ShortcutStep step(controller, app, agents);
    step.resize(520, 540);
    step.show();
    EXPECT_TRUE(waitFor([&] { return !step.warning().isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(step.warning(), QStringLiteral("Another program also uses Ctrl+Shift+L for one of its shortcuts. Record another one for Tessellon."));
    XSession::instance().run({"xdotool", "key", "ctrl+shift+l"});
    QTest::qWait(300);
    EXPECT_FALSE(step.tried()) << "the keys went to the program that holds them";

    controller.setShortcut(spec::KeyCombo::parse("ctrl+shift+k"), "ai");
    EXPECT_TRUE(waitFor([&] { return step.caps().join(u'+') == u"Ctrl+Shift+K"; }, std::chrono::seconds(5)));
    EXPECT_TRUE(waitFor([&] { return step.warning().isEmpty(); }, std::chrono::seconds(5))) << step.warning().toStdString();
    EXPECT_FALSE(step.tried());
    XSession::instance().run({"xdotool", "key", "ctrl+shift+k"});
    EXPECT_TRUE(waitFor([&] { return step.tried(); }, std::chrono::seconds(5)));
    // The step shows the press a turn after it is counted.
    EXPECT_TRUE(waitFor([&] { return step.hint() == QStringLiteral("That's it. Press it anytime."); }, std::chrono::seconds(5)))
        << step.hint().toStdString();
}

// While onboarding runs, the shortcut step's launcher keys are Tessellon's as they are afterwards:
// a press counts as tried and never reaches the window in front, however long the step takes to
// read the desktop's own bindings.
TEST(ShortcutStepX11, TheLauncherKeysAreWithheldWhileOnboardingRuns)
{
    tessellon::testing::application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    if (const auto lacking = XSession::lacking("xdotool"); !lacking.empty())
        GTEST_SKIP() << lacking;

    StepSetup setup("cmd+space", true); // onboarding runs
    auto [scratch, defaults, widths, controller, app] = setup.parts();

    TestWindows windows;
    const auto front = openInFront(windows, "keys");
    AttachedKeyTap keys(controller); // with the default time to decide a press
    // The desktop's bindings are read as gsettings gives them: slowly.
    keys.host.desktopShortcuts = [] {
        QThread::msleep(300);
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(keys.attach());

    AgentSettings agents(defaults, AgentSettings::Host{.shell = {.home = scratch.path().string(), .shell = "/bin/false"},
                                       .executable = std::nullopt, .temporaryFolder = scratch.path().string(),
                                       .serverEnvironment = {}});
    DesktopPicture desktop(nullptr, nullptr);
    ImageStore images;
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("shortcut"));
    OnboardingWindow onboarding({app, controller, agents, desktop, images, widths, defaults});
    onboarding.present();
    ASSERT_TRUE(waitFor([&] { return onboarding.isActiveWindow(); }, std::chrono::seconds(5)));
    ASSERT_EQ(onboarding.model().step(), OnboardingModel::Step::shortcut);
    auto* step = qobject_cast<ShortcutStep*>(onboarding.stepView());
    ASSERT_NE(step, nullptr);

    // The launcher's keys recorded on the step, as a new user does.
    controller.setShortcut(std::nullopt, "ai");
    controller.setRecordingShortcut(std::string("ai"));
    XSession::instance().run({"xdotool", "key", "super+space"});
    ASSERT_TRUE(waitFor([&] { return controller.shortcut("ai") == spec::KeyCombo::parse("cmd+space"); }, std::chrono::seconds(5)));
    QTest::qWait(300);

    // The onboarding window in front, its Continue with the focus: the press is the launcher's.
    onboarding.continueButton()->setFocus();
    XSession::instance().run({"xdotool", "key", "super+space"});
    EXPECT_TRUE(waitFor([&] { return step->tried(); }, std::chrono::seconds(5)));
    QTest::qWait(300);
    EXPECT_EQ(onboarding.model().step(), OnboardingModel::Step::shortcut) << "Continue was not pressed";

    // Another program's window in front, during onboarding and after it.
    for (const bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded ? "after onboarding" : "during onboarding");
        controller.setPaused(!onboarded);
        QTest::qWait(700); // the reload has the step read the desktop's bindings again
        XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
        windows.typed();
        const int before = controller.launcherPresses();
        XSession::instance().run({"xdotool", "key", "super+space"});
        EXPECT_TRUE(waitFor([&] { return controller.launcherPresses() == before + 1; }, std::chrono::seconds(5)));
        XSession::instance().run({"xdotool", "key", "x"}); // a key the window does get, after the other
        std::string typed;
        EXPECT_TRUE(waitFor([&] { return (typed += windows.typed()).find('x') != std::string::npos; }, std::chrono::seconds(5)));
        EXPECT_EQ(typed, "x") << "the launcher's keys stay with Tessellon";
    }
}

} // namespace
} // namespace tessellon::app::testing

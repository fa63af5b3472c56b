// SPDX-License-Identifier: MIT
#include "Onboarding/OnboardingSetup.h"

#include "IslandSpec/KeyCombo.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Support/ControllerHostStub.h"
#include "Support/ScreenReader.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/Onboarding/AgentStep.h"
#include "Tessellon/App/Onboarding/DoneStep.h"
#include "Tessellon/App/Onboarding/FallbackStep.h"
#include "Tessellon/App/Onboarding/RecordingStep.h"
#include "Tessellon/App/Onboarding/ShortcutStep.h"
#include "Tessellon/App/Onboarding/WidgetPreview.h"
#include "Tessellon/App/Onboarding/WidgetsStep.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "Tessellon/App/Settings/InstallTiles.h"
#include "Tessellon/App/Onboarding/WelcomeStep.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

std::string widgetJSON(const std::string& id, const std::string& name, const std::string& extra, const std::string& text)
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": "main", )" + extra
        + R"(, "states": {"main": {"compact": {"leading": {"text": ")" + text + R"("}}}}})";
}

class OnboardingStepTest : public OnboardingSetup {
protected:
    template <typename View, typename... Args>
    View& show(Args&&... args)
    {
        auto* made = new View(std::forward<Args>(args)...);
        holder = std::unique_ptr<QWidget>(made);
        made->resize(520, 540);
        made->show();
        settle();
        return *made;
    }
    std::unique_ptr<QWidget> holder;
};

// Recording ---------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, RecordingRowsFollowThePermissions)
{
    struct Case {
        bool a, i, s;
        std::optional<const char*> prominent;
        bool skip;
    };
    const Case cases[] = {
        {true, true, true, std::nullopt, false},
        {true, false, true, "Input Monitoring", true},
        {false, true, false, "Accessibility", true},
        {true, true, false, "Screen Recording", true},
    };
    int skips = 0;
    auto& step = show<RecordingStep>(model(), [&] { ++skips; });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << c.i << c.s);
        model().setPermissions(permissions(c.a, c.i, c.s));
        settle();
        const bool flags[] = {c.a, c.i, c.s};
        int prominent = 0;
        for (int row = 0; row < 3; ++row) {
            TessButton* button = step.checkButton(row);
            EXPECT_EQ(button == nullptr, flags[row]);
            if (button && button->prominent()) {
                ++prominent;
                EXPECT_EQ(RecordingStep::rows(model().permissions())[std::size_t(row)].title, QString::fromUtf8(*c.prominent));
            }
        }
        EXPECT_EQ(prominent, c.prominent ? 1 : 0);
        EXPECT_EQ(RecordingStep::next(model().permissions()), c.prominent ? std::optional(QString::fromUtf8(*c.prominent)) : std::nullopt);
        EXPECT_EQ(step.skipButton()->isVisible(), c.skip);
    }
    model().setPermissions(permissions(false, false, false));
    settle();
    QTest::mouseClick(step.skipButton(), Qt::LeftButton);
    EXPECT_EQ(skips, 1);
}

TEST_F(OnboardingStepTest, AMissingPermissionShowsTheDesktopsReasonAndChecksAgain)
{
    auto missing = permissions(true, true, false);
    missing.screenRecordingHint = QStringLiteral("Tessellon needs an X11 session.");
    model().setPermissions(missing);
    int refreshes = 0;
    model().refreshPermissions = [&] { ++refreshes; };
    auto& step = show<RecordingStep>(model(), [] {});
    EXPECT_EQ(RecordingStep::rows(model().permissions())[2].detail, QStringLiteral("Tessellon needs an X11 session."));
    EXPECT_EQ(RecordingStep::rows(model().permissions())[0].detail, QStringLiteral("Window titles and clicks"));
    QTest::mouseClick(step.checkButton(2), Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(step.note()->isVisible()) << "what an X11 desktop allows";

    // Under Wayland every row asks for an X11 session: a note on what X11 asks for would contradict it.
    const QString x11 = QStringLiteral("Tessellon needs an X11 session to see windows, typing and the screen.");
    auto wayland = permissions(false, false, false);
    wayland.accessibilityHint = wayland.inputMonitoringHint = wayland.screenRecordingHint = x11;
    wayland.wayland = true;
    model().setPermissions(wayland);
    settle();
    EXPECT_FALSE(step.note()->isVisible());
}

// Agent --------------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, AgentStepFindsStandInsAndStoresTheChoices)
{
    install("claude");
    install("npx");
    install("gemini");
    int requests = 0;
    auto& step = show<AgentStep>(agents(), *controller, [&] { ++requests; });
    EXPECT_EQ(step.titleText(), QStringLiteral("Add a coding agent")) << "no search yet";
    detectAgents();
    settle();
    ASSERT_EQ(step.state(), AgentStep::State::found);
    EXPECT_EQ(step.titleText(), QStringLiteral("Pick your coding agent"));
    QStringList names;
    for (auto* tile : step.tiles())
        names << tile->text();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(0, 2).join(u','), QStringLiteral("Claude Code,Gemini CLI"));
    EXPECT_TRUE(step.tiles()[0]->selected()) << "the first found agent, before any click";
    EXPECT_FALSE(defaults.contains(QStringLiteral("agent"))) << "nothing stored until a click";
    EXPECT_EQ(step.tiles()[2]->toolTip(), QStringLiteral("Install ") + names[2]);
    ASSERT_NE(step.ideasRow(), nullptr);

    EXPECT_EQ(step.tiles()[0]->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(step.tiles()[1]->accessibleDescription(), QString());

    // Chosen from the keyboard: the new tiles keep the keyboard on that agent, which says it is chosen.
    step.activateWindow();
    step.tiles()[1]->setFocus();
    QTest::keyClick(step.tiles()[1], Qt::Key_Space);
    settle();
    EXPECT_EQ(defaults.string(QStringLiteral("agent")), QStringLiteral("gemini"));
    EXPECT_TRUE(step.tiles()[1]->selected());
    EXPECT_FALSE(step.tiles()[0]->selected());
    EXPECT_EQ(step.tiles()[1]->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(step.tiles()[0]->accessibleDescription(), QString());
    EXPECT_TRUE(step.tiles()[1]->hasFocus());

    auto* menu = step.ideasRow()->findChild<ChoiceMenuBase*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Daily"));
    menu->choose(1);
    EXPECT_EQ(defaults.string(QStringLiteral("ideasSchedule")), QStringLiteral("everyFewDays"));
    settle();
    step.ideasRow()->findChild<ChoiceMenuBase*>()->choose(3);
    EXPECT_EQ(defaults.string(QStringLiteral("ideasSchedule")), QStringLiteral("never"));

    QTest::mouseClick(step.missingAgent(), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
}

TEST_F(OnboardingStepTest, AgentStepWithNothingFoundOffersToLookAgain)
{
    auto& step = show<AgentStep>(agents(), *controller, [] {});
    detectAgents();
    settle();
    ASSERT_EQ(step.state(), AgentStep::State::nothingFound);
    EXPECT_EQ(step.ideasRow(), nullptr);
    for (auto* tile : step.tiles())
        EXPECT_FALSE(tile->selected());
    ASSERT_NE(step.lookAgain(), nullptr);
    install("gemini");
    QTest::mouseClick(step.lookAgain(), Qt::LeftButton);
    EXPECT_TRUE(agents().detecting());
    ASSERT_TRUE(waitFor([&] { return step.state() == AgentStep::State::found; }));
    settle();
    EXPECT_EQ(step.tiles().front()->text(), QStringLiteral("Gemini CLI"));
}

TEST_F(OnboardingStepTest, OnlyWebAddressesOfInstallGuidesAreOpened)
{
    EXPECT_TRUE(AgentStep::opensGuide(QStringLiteral("https://nodejs.org/en/download")));
    EXPECT_FALSE(AgentStep::opensGuide(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(AgentStep::opensGuide(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(AgentStep::opensGuide(QString()));
    EXPECT_EQ(AgentStep::agentColor(std::string("#D97757")), QColor(0xd9, 0x77, 0x57));
    EXPECT_EQ(AgentStep::agentColor(std::string("red")), std::nullopt);
}

// Widgets -----------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, WidgetCardsSwitchWidgetsAndTheIslandFollows)
{
    addWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", "12:30"));
    addWidget("meeting", widgetJSON("meeting", "Meeting", R"("show_when": {"app": "Editor"})", "Standup"));
    auto& step = show<WidgetsStep>(*controller, desktop, images, widths);
    ASSERT_EQ(step.cards().size(), 2u);
    WidgetStepCard* meeting = step.cards()[1];
    ASSERT_EQ(meeting->id(), "meeting");
    ASSERT_TRUE(controller->isOn("meeting"));
    ASSERT_NE(meeting->toggle(), nullptr);
    EXPECT_TRUE(meeting->toggle()->isChecked());
    EXPECT_FALSE(meeting->preview().muted());

    QTest::mouseClick(meeting, Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    EXPECT_FALSE(controller->isOn("meeting"));
    EXPECT_EQ(defaults.boolMap(QStringLiteral("widgetSwitches")).value_or(QMap<QString, bool>{}).value(QStringLiteral("meeting"), true), false);
    EXPECT_FALSE(step.cards()[1]->toggle()->isChecked());
    EXPECT_TRUE(step.cards()[1]->preview().muted());
    EXPECT_EQ(step.cards()[1]->menuItemText(), QStringLiteral("Turn On"));

    step.cards()[1]->toggle()->click();
    settle();
    EXPECT_TRUE(controller->isOn("meeting"));

    // A screen reader's toggle (as AT-SPI reaches it) switches it the same way.
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(step.cards()[1]->toggle()));
    settle();
    EXPECT_FALSE(controller->isOn("meeting"));
    EXPECT_FALSE(step.cards()[1]->toggle()->isChecked());
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(step.cards()[1]->toggle()));
    settle();
    EXPECT_TRUE(controller->isOn("meeting"));
}

TEST_F(OnboardingStepTest, AWidgetCardShowsTwoLinesOfItsDescription)
{
    const std::string longText = "Your next event five minutes before it starts, with the room, the people and the "
                                 "link to join, and a countdown that turns red in the last minute before it begins.";
    addWidget("meeting", widgetJSON("meeting", "Meeting", R"("show_when": {"app": "Editor"}, "description": ")" + longText + "\"", "Standup"));
    auto& step = show<WidgetsStep>(*controller, desktop, images, widths);
    ASSERT_EQ(step.cards().size(), 1u);
    QLabel* shown = nullptr;
    for (QLabel* label : step.cards()[0]->findChildren<QLabel*>())
        if (label->toolTip() == QString::fromStdString(longText))
            shown = label;
    ASSERT_NE(shown, nullptr);
    const QStringList lines = shown->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2) << shown->text().toStdString();
    EXPECT_TRUE(lines.back().endsWith(u'\u2026')) << shown->text().toStdString();
    EXPECT_EQ(step.cards()[0]->accessibleDescription(), QString::fromStdString(longText)) << "read whole";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), QString::fromStdString(longText))
        << "the label read whole too";
}

TEST_F(OnboardingStepTest, SwitchingOffTheWidgetTheIslandShowsTakesItAway)
{
    addWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", "12:30"));
    controller->setFallbackID(std::string("clock"));
    settle();
    ASSERT_EQ(shown(), "clock.main");
    auto& step = show<WidgetsStep>(*controller, desktop, images, widths);
    ASSERT_EQ(step.cards().size(), 1u);
    QTest::mouseClick(step.cards()[0], Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    EXPECT_EQ(shown(), "");
    QTest::mouseClick(step.cards()[0], Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    EXPECT_EQ(shown(), "clock.main") << "switched on again, it fills the island again";
}

TEST_F(OnboardingStepTest, TheLauncherCardHasNoSwitchAndStoresNothing)
{
    home.write("shipped/system/ai/widget.json",
        R"({"id": "ai", "name": "Launcher", "initial": "main", "shortcut": "ctrl+space", "ambient": true,)"
        R"( "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})");
    runtime().reloadIfChanged(true);
    settle();
    auto& step = show<WidgetsStep>(*controller, desktop, images, widths);
    WidgetStepCard* launcher = nullptr;
    for (auto* card : step.cards())
        if (card->id() == "ai")
            launcher = card;
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->toggle(), nullptr);
    QTest::mouseClick(launcher, Qt::LeftButton, {}, QPoint(20, 100));
    settle();
    // Switching the launcher is a no-op both ways, also through the controller itself.
    controller->setEnabled("ai", false);
    controller->setEnabled("ai", true);
    EXPECT_FALSE(defaults.boolMap(QStringLiteral("widgetSwitches")).value_or(QMap<QString, bool>{}).contains(QStringLiteral("ai")));
    EXPECT_TRUE(controller->isOn("ai"));
}

// Fallback ----------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, FallbackTilesShowTheStoredChoiceAndStoreAClick)
{
    addWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", "12:30"));
    addWidget("weather", widgetJSON("weather", "Weather", R"("ambient": true)", "18°"));
    auto& step = show<FallbackStep>(*controller, desktop, images, widths);
    QStringList names;
    for (auto* tile : step.tiles())
        names << tile->text();
    EXPECT_EQ(names.join(u','), QStringLiteral("Clock,Weather,Nothing"));
    const auto chosen = controller->fallbackID();
    for (auto* tile : step.tiles())
        EXPECT_EQ(tile->selected(), tile->id() == chosen) << tile->text().toStdString();

    QTest::mouseClick(step.tiles()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(defaults.string(QStringLiteral("fallbackWidget")), QStringLiteral("weather"));
    EXPECT_TRUE(step.tiles()[1]->selected());
    EXPECT_FALSE(step.tiles()[0]->selected());
    EXPECT_EQ(step.tiles()[1]->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(step.tiles()[0]->accessibleDescription(), QString());
    QTest::mouseClick(step.tiles().back(), Qt::LeftButton);
    settle();
    EXPECT_EQ(defaults.string(QStringLiteral("fallbackWidget")), QString()) << "stored as the empty text";
    EXPECT_TRUE(step.tiles().back()->selected());
    EXPECT_EQ(step.tiles().back()->preview(), nullptr);
}

TEST_F(OnboardingStepTest, FallbackTilesKeepTheirWidgetsMiniatureWhenTheListChanges)
{
    addWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", "12:30"));
    addWidget("weather", widgetJSON("weather", "Weather", R"("ambient": true)", "18°"));
    auto& step = show<FallbackStep>(*controller, desktop, images, widths);
    const auto shownText = [](FallbackTile* tile) -> std::string {
        const auto* content = tile->preview() ? tile->preview()->model().content() : nullptr;
        if (!content || !content->rendered.leading)
            return {};
        const auto* text = std::get_if<spec::Glyph::Text>(&content->rendered.leading->payload);
        return text ? text->text.str() : std::string();
    };
    ASSERT_EQ(step.tiles()[0]->text(), QStringLiteral("Clock"));
    EXPECT_EQ(shownText(step.tiles()[0]), "12:30");

    // A widget sorting first arrives while the step shows: every later tile moves one place on.
    addWidget("agenda", widgetJSON("agenda", "Agenda", R"("ambient": true)", "9:00 Standup"));
    settle();
    ASSERT_EQ(step.tiles().size(), 4u);
    ASSERT_EQ(step.tiles()[0]->text(), QStringLiteral("Agenda"));
    for (auto* tile : step.tiles()) {
        SCOPED_TRACE(tile->text().toStdString());
        if (tile->text() == u"Clock") {
            EXPECT_EQ(shownText(tile), "12:30");
        } else if (tile->text() == u"Weather") {
            EXPECT_EQ(shownText(tile), "18°");
        }
    }
}

// Shortcut ----------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, TriedReadsOnlyWholeNumbers)
{
    struct Case {
        const char* before;
        int presses;
        bool tried;
    };
    const Case cases[] = {
        {"", 3, false}, {"5", 5, false}, {"5", 6, true}, {"+5", 6, true}, {"-1", 0, true},
        {"5 ", 9, false}, {"x", 9, false}, {"0x5", 9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutStep::tried(QString::fromUtf8(c.before), c.presses), c.tried) << c.before << " " << c.presses;
    EXPECT_EQ(ShortcutStep::detail(std::nullopt),
        QStringLiteral("Search your widgets, run their commands, or ask your coding agent. Right-clicking the island opens Tessellon too."));
    EXPECT_EQ(ShortcutStep::detail(QStringLiteral("Codex")),
        QStringLiteral("Search your widgets, run their commands, or ask Codex. Right-clicking the island opens Tessellon too."));
}

TEST_F(OnboardingStepTest, ShortcutStepCountsOnlyPressesAfterItCameOnScreen)
{
    grant(true);
    const auto combo = *spec::KeyCombo::parse("ctrl+space");
    controller->keyPressed(combo, false); // before the step
    settle();
    ASSERT_EQ(controller->launcherPresses(), 1);
    auto& step = show<ShortcutStep>(*controller, model(), agents());
    EXPECT_EQ(step.before(), QStringLiteral("1"));
    EXPECT_EQ(step.caps().join(u','), QStringLiteral("Ctrl,Space"));
    EXPECT_FALSE(step.tried());
    EXPECT_EQ(step.hint(), QStringLiteral("Press it now to try it."));
    controller->keyPressed(combo, false);
    settle();
    EXPECT_TRUE(step.tried());
    EXPECT_EQ(step.hint(), QStringLiteral("That's it. Press it anytime."));
}

TEST_F(OnboardingStepTest, ShortcutStepWarnsOfDeafKeysFirstThenOfAClash)
{
    tessellon::testing::ControllerHostStub appHost(*controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{"<Primary>space"}; };
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    model().setPermissions(permissions(false, false, true));
    auto& step = show<ShortcutStep>(*controller, model(), agents());
    EXPECT_EQ(step.warning(), QStringLiteral("Tessellon needs Input Monitoring to hear its shortcut."));
    model().setPermissions(permissions(true, false, true)); // either one lets the keys be heard
    ASSERT_TRUE(appHost.readDesktopKeys());
    settle();
    EXPECT_TRUE(step.warning().startsWith(u"GNOME also uses Ctrl+Space")) << step.warning().toStdString();

    controller->setShortcut(std::nullopt, "ai");
    settle();
    EXPECT_EQ(step.caps(), QStringList());
    EXPECT_EQ(step.hint(), QStringLiteral("No shortcut. Record one, or right-click the island to open Tessellon."));
    EXPECT_EQ(step.warning(), QString());
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

// Texts --------------------------------------------------------------------------------------------

// The island is the island wherever a text names it, and every symbol a text stands beside is in
// the symbol set.
TEST_F(OnboardingStepTest, TextsNameTheIslandAndTheirSymbolsExist)
{
    std::vector<std::pair<QString, QString>> texts; // symbol, text
    for (const auto& point : WelcomeStep::points())
        texts.emplace_back(point.symbol, point.text);
    for (const auto& point : DataPromise::points())
        texts.emplace_back(point.symbol, point.text);
    for (const auto& tip : DoneStep::tips(QStringLiteral("Ctrl + Space")))
        texts.emplace_back(tip.symbol, tip.text);
    for (const auto& feature : NoAgentInstalled::features)
        texts.emplace_back(QString::fromUtf8(feature.symbol), QString::fromUtf8(feature.text));
    texts.emplace_back(QString(), ShortcutStep::detail(std::nullopt));
    for (const auto& [symbol, text] : texts) {
        EXPECT_FALSE(text.contains(u"notch", Qt::CaseInsensitive)) << text.toStdString();
        if (!symbol.isEmpty()) {
            EXPECT_TRUE(SymbolSet::standard().resolve(symbol.toStdString())) << symbol.toStdString();
        }
    }
}

TEST_F(OnboardingStepTest, RecordingKeysAnotherProgramHoldsSaysSo)
{
    grant(true);
    platform::FakeKeyTap keys;
    keys.holdElsewhere(*spec::KeyCombo::parse("cmd+k"));
    controller->attachKeyTap(&keys);
    auto& step = show<ShortcutStep>(*controller, model(), agents());
    auto* button = step.findChild<ShortcutButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_EQ(button->label(), QStringLiteral("Press keys…"));
    keys.press(platform::KeyPress{*spec::KeyCombo::parse("cmd+k"), true, false, 0, false, {}, 0});
    settle();
    EXPECT_EQ(button->label(), QStringLiteral("Another program holds Super+K: press others…"));
    EXPECT_EQ(button->button()->text(), button->label());
    settle(50);
    savePicture(step, QStringLiteral("onboarding-shortcut-refused"));
    controller->attachKeyTap(nullptr);
}

// Done ---------------------------------------------------------------------------------------------

TEST_F(OnboardingStepTest, TheDoneTipsSayHowToOpenTheLauncherWithOrWithoutKeys)
{
    EXPECT_EQ(DoneStep::tips(QStringLiteral("Ctrl + Space"))[0].text,
        QStringLiteral("Press Ctrl + Space to open the launcher, or hover the island at the top of the screen."));
    EXPECT_EQ(DoneStep::tips(QString())[0].text,
        QStringLiteral("Hover the top middle of the screen to open a widget, or right-click it to open Tessellon."));
    EXPECT_NE(DoneStep::tips(QString())[0].text, DoneStep::tips(QString())[1].text) << "a tip's text is its identity";
    EXPECT_EQ(DoneStep::tips(QString())[1].text,
        QStringLiteral("Settings are in the menu of Tessellon's icon in the tray. Without a tray, open Tessellon again from your applications."))
        << "the tray icon by the name the user knows";
}

} // namespace
} // namespace tessellon::app::testing

// SPDX-License-Identifier: MIT
#include "Onboarding/OnboardingSetup.h"

#include "Support/ScreenReader.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/AgentStep.h"
#include "Tessellon/App/Onboarding/DoneStep.h"
#include "Tessellon/App/Onboarding/FallbackStep.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"
#include "Tessellon/App/Onboarding/RecordingStep.h"
#include "Tessellon/App/Onboarding/ShortcutStep.h"
#include "Tessellon/App/Onboarding/WelcomeStep.h"
#include "Tessellon/App/Onboarding/WidgetsStep.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using Step = OnboardingModel::Step;

class OnboardingWindowTest : public OnboardingSetup {};

TEST_F(OnboardingWindowTest, SizeTitleAndFixedFrame)
{
    auto& shown = makeWindow();
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Welcome to Tessellon"));
    EXPECT_EQ(shown.size(), QSize(600, 620));
    EXPECT_EQ(shown.minimumSize(), shown.maximumSize()) << "not resizable";
}

TEST_F(OnboardingWindowTest, ContinueWalksEveryStepWithItsTitleAndBackGoesBack)
{
    install("gemini");
    detectAgents();
    grant(true);
    auto& shown = makeWindow();
    struct Expected {
        Step step;
        const char* title;
        bool back;
        const char* view;
    };
    const Expected walk[] = {
        {Step::welcome, "Get Started", false, "tessellon::app::WelcomeStep"},
        {Step::recording, "Continue", true, "tessellon::app::RecordingStep"},
        {Step::agent, "Continue", true, "tessellon::app::AgentStep"},
        {Step::widgets, "Continue", true, "tessellon::app::WidgetsStep"},
        {Step::fallback, "Continue", true, "tessellon::app::FallbackStep"},
        {Step::shortcut, "Continue", true, "tessellon::app::ShortcutStep"},
        {Step::done, "Start Using Tessellon", true, "tessellon::app::DoneStep"},
    };
    for (const Expected& expected : walk) {
        SCOPED_TRACE(expected.title);
        ASSERT_EQ(shown.model().step(), expected.step);
        EXPECT_EQ(shown.continueButton()->text(), QString::fromUtf8(expected.title));
        EXPECT_TRUE(shown.continueButton()->isEnabled());
        EXPECT_EQ(shown.backButton()->isVisible(), expected.back);
        EXPECT_STREQ(shown.stepView()->metaObject()->className(), expected.view);
        EXPECT_EQ(shown.dots()->current(), expected.step);
        EXPECT_EQ(defaults.string(OnboardingModel::stepKey).value_or(QString()),
            expected.step == Step::welcome ? QString() : OnboardingModel::name(expected.step));
        if (expected.step != Step::done)
            QTest::mouseClick(shown.continueButton(), Qt::LeftButton);
        settle();
    }
    QTest::mouseClick(shown.backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.model().step(), Step::shortcut);
    EXPECT_EQ(defaults.string(OnboardingModel::stepKey), QStringLiteral("shortcut"));
}

// On a screen with fewer lines than the window has (run again on one of 540 lines), the window
// leaves room for its title bar, each step's Continue is on the screen, and a step taller than
// the room scrolls to its end; where the screen has room, the window keeps its size.
TEST_F(OnboardingWindowTest, EveryStepFitsTheScreenWithContinueInReach)
{
    install("gemini");
    detectAgents();
    grant(true);
    auto& shown = makeWindow();
    const QRect room = shown.screen()->availableGeometry();
    const int titleBar = shown.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &shown);
    if (room.height() >= 620 + titleBar && room.width() >= 600) {
        EXPECT_EQ(shown.size(), QSize(600, 620));
    }
    while (true) {
        SCOPED_TRACE(OnboardingModel::name(shown.model().step()).toStdString());
        EXPECT_TRUE(room.contains(shown.frameGeometry())) << room.height() << " lines";
        EXPECT_LE(shown.height() + titleBar, room.height()) << "room for the title bar";
        const QWidget* next = shown.continueButton();
        EXPECT_TRUE(room.contains(QRect(next->mapToGlobal(QPoint()), next->size())));
        QWidget* step = shown.stepView();
        const auto* scroll = qobject_cast<const QScrollArea*>(step->parentWidget()->parentWidget()->parentWidget());
        const int shownLines = scroll ? scroll->viewport()->height() : step->parentWidget()->height();
        const int reach = shownLines + (scroll ? scroll->verticalScrollBar()->maximum() : 0);
        EXPECT_GE(reach, step->parentWidget()->minimumSizeHint().height()) << "the whole step can be seen";
        if (shown.model().step() == Step::done)
            break;
        QTest::mouseClick(shown.continueButton(), Qt::LeftButton);
        settle();
    }
}

TEST_F(OnboardingWindowTest, ReturnMovesOnOnlyWhileContinueIsEnabled)
{
    model().setPermissions(permissions(true, false, true));
    auto& shown = makeWindow();
    shown.activateWindow();
    QTest::keyClick(&shown, Qt::Key_Return);
    settle();
    ASSERT_EQ(shown.model().step(), Step::recording);
    EXPECT_FALSE(shown.continueButton()->isEnabled()) << "one permission missing";
    QTest::keyClick(&shown, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown.model().step(), Step::recording);
    grant(true); // the shell's next refresh
    settle();
    EXPECT_TRUE(shown.continueButton()->isEnabled());
    QTest::keyClick(&shown, Qt::Key_Return);
    settle();
    EXPECT_EQ(shown.model().step(), Step::agent);
}

TEST_F(OnboardingWindowTest, AgentStepSaysSkipForNowOnlyOnceASearchFoundNothing)
{
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("agent"));
    auto& shown = makeWindow();
    EXPECT_EQ(shown.continueButton()->text(), QStringLiteral("Skip for Now")) << "no search has run";
    agents().detect();
    settle();
    if (agents().detecting()) {
        EXPECT_EQ(shown.continueButton()->text(), QStringLiteral("Continue"));
    }
    ASSERT_TRUE(waitFor([&] { return !agents().detecting(); }));
    settle();
    EXPECT_EQ(shown.continueButton()->text(), QStringLiteral("Skip for Now"));
    QTest::mouseClick(shown.continueButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.model().step(), Step::widgets);
}

TEST_F(OnboardingWindowTest, StepViewsAreMadeAnewEachTimeTheirStepComesBack)
{
    auto& shown = makeWindow();
    QPointer<QWidget> first = shown.stepView();
    auto* welcome = qobject_cast<WelcomeStep*>(first.data());
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(waitFor([&] { return welcome->arrivals().back().opacity() >= 1.0; }));
    shown.next();
    settle();
    EXPECT_TRUE(first.isNull()) << "the old step's view is deleted";
    shown.model().back();
    settle();
    auto* again = qobject_cast<WelcomeStep*>(shown.stepView());
    ASSERT_NE(again, nullptr);
    EXPECT_LT(again->arrivals().front().opacity(), 1.0) << "the points enter again";
}

TEST_F(OnboardingWindowTest, TheWelcomePictureTicksOnlyWhileTheWindowShows)
{
    auto& shown = makeWindow();
    auto* picture = shown.stepView()->findChild<NotchPicture*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->ticking());
    shown.close(); // closing keeps the window for the next showing
    settle();
    EXPECT_FALSE(picture->ticking()) << "no timer runs for a window nobody sees";
    shown.present();
    settle();
    EXPECT_TRUE(picture->ticking());
    EXPECT_EQ(NotchPicture::exampleAt(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 2), QTimeZone::utc())), 0);
    EXPECT_EQ(NotchPicture::exampleAt(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 3), QTimeZone::utc())), 1);
    EXPECT_EQ(NotchPicture::exampleAt(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 7, 800), QTimeZone::utc())), 0) << "3 periods on";
}

TEST_F(OnboardingWindowTest, DoneFinishesOnceWithTheChoiceToOpenAtLogin)
{
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("done"));
    auto& shown = makeWindow();
    auto* step = qobject_cast<DoneStep*>(shown.stepView());
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->loginSwitch()->isChecked());
    step->loginSwitch()->click();
    EXPECT_FALSE(shown.model().opensAtLogin());
    // A screen reader's toggle (as AT-SPI reaches it) changes the choice the same way.
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(step->loginSwitch()));
    EXPECT_TRUE(shown.model().opensAtLogin());
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(step->loginSwitch()));
    EXPECT_FALSE(shown.model().opensAtLogin());
    int finishes = 0;
    shown.model().onFinish = [&] { ++finishes; };
    QTest::mouseClick(shown.continueButton(), Qt::LeftButton);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(defaults.boolValue(OnboardingModel::onboardedKey), true);
    EXPECT_FALSE(defaults.contains(OnboardingModel::stepKey));
}

TEST_F(OnboardingWindowTest, ARelaunchResumesOnTheStoredStep)
{
    makeWindow().model().setStep(Step::fallback);
    window.reset();
    auto& again = makeWindow();
    EXPECT_EQ(again.model().step(), Step::fallback);
    EXPECT_NE(qobject_cast<FallbackStep*>(again.stepView()), nullptr);
    EXPECT_EQ(again.dots()->current(), Step::fallback);
}

// A relaunch that resumes on the shortcut step shows it before the search for agents ends: its
// text names the agent once the search finds it.
TEST_F(OnboardingWindowTest, TheShortcutStepNamesTheAgentFoundAfterItShowed)
{
    install("claude");
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("shortcut"));
    auto& shown = makeWindow();
    auto* step = qobject_cast<ShortcutStep*>(shown.stepView());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->title()->detail(), ShortcutStep::detail(std::nullopt)) << "nothing found yet";
    detectAgents();
    ASSERT_TRUE(agents().selected());
    const QString named = ShortcutStep::detail(QString::fromStdString(agents().selected()->name));
    EXPECT_TRUE(named.contains(QStringLiteral("Claude Code"))) << named.toStdString();
    EXPECT_TRUE(waitFor([&] { return step->title()->detail() == named; })) << step->title()->detail().toStdString();
}

// The keyboard is on the step's main button as each step comes, walked by Return, and never on
// Back; Back pressed from the keyboard keeps it.
TEST_F(OnboardingWindowTest, EachStepComesWithTheKeyboardOnContinue)
{
    install("claude");
    detectAgents();
    grant(true);
    auto& shown = makeWindow();
    shown.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &shown; }));
    // Each step's own controls had the keyboard before it moved on, as a keyboard user's would.
    for (const Step step : OnboardingModel::allSteps) {
        SCOPED_TRACE(OnboardingModel::name(step).toStdString());
        ASSERT_EQ(shown.model().step(), step);
        EXPECT_EQ(QApplication::focusWidget(), shown.continueButton())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : std::string("nothing"));
        if (step == Step::done)
            break;
        for (QWidget* control : shown.stepView()->findChildren<QWidget*>())
            if (control->focusPolicy() & Qt::TabFocus && control->isVisibleTo(&shown) && control->isEnabled()) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shown, Qt::Key_Return);
        settle();
        if (shown.model().step() == step) // the control took Return for itself
            QTest::mouseClick(shown.continueButton(), Qt::LeftButton);
        settle();
    }
    shown.backButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown.backButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(shown.model().step(), Step::shortcut);
    EXPECT_EQ(QApplication::focusWidget(), shown.backButton());
}

// What a label of a step needs: its wrapped height at its width, or its one line's width.
std::vector<std::string> cutLabels(QWidget& step)
{
    std::vector<std::string> cut;
    for (QLabel* label : step.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&step) || label->text().isEmpty())
            continue;
        const QString name = label->text().left(40);
        if (label->wordWrap()) {
            const int needs = label->heightForWidth(label->width());
            if (label->height() < needs)
                cut.push_back(name.toStdString() + ": " + std::to_string(label->height()) + " of " + std::to_string(needs));
        } else if (label->width() < label->sizeHint().width()) {
            cut.push_back(name.toStdString() + ": " + std::to_string(label->width()) + " wide of "
                + std::to_string(label->sizeHint().width()));
        }
        // Nothing of it may fall outside the widget that holds it.
        const QRect inParent = label->geometry();
        if (!QRect(QPoint(0, 0), label->parentWidget()->size()).contains(inParent))
            cut.push_back(name.toStdString() + ": outside its card");
    }
    // Siblings never overlap.
    for (QWidget* parent : step.findChildren<QWidget*>()) {
        std::vector<QWidget*> shown;
        for (QObject* child : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisibleTo(&step) && !widget->isWindow())
                if (qobject_cast<QLabel*>(widget))
                    shown.push_back(widget);
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    cut.push_back(static_cast<QLabel*>(shown[i])->text().left(40).toStdString() + " overlaps "
                        + static_cast<QLabel*>(shown[j])->text().left(40).toStdString());
    }
    return cut;
}

// Every step at the window's size keeps each text whole and names only symbols the set has, also
// with every permission missing and the desktop's longest reasons in the rows.
TEST_F(OnboardingWindowTest, EveryStepShowsItsTextsWholeAndItsSymbols)
{
    install("claude");
    install("npx");
    detectAgents();
    addWidget("clock", R"({"id": "clock", "name": "Clock", "description": "The time, always there, in the island at the top of the screen, whatever you do and wherever you are.", "ambient": true,)"
                       R"( "initial": "main", "states": {"main": {"compact": {"leading": {"text": "12:30"}}}}})");
    auto missing = permissions(false, false, false);
    missing.accessibilityHint = QStringLiteral("Tessellon reads the controls of windows through the accessibility bus, which is off. "
                                               "Turn on assistive technologies in your desktop's accessibility settings; Tessellon "
                                               "notices within a few seconds.");
    missing.inputMonitoringHint = QStringLiteral("Tessellon counts typing and clicks through the X server's input extension (XInput 2), "
                                                 "which this display doesn't offer.");
    missing.screenRecordingHint = QStringLiteral("Tessellon reads windows by capturing them from the X server, which doesn't work on "
                                                 "this display.");
    for (const bool granted : {true, false}) {
        model().setPermissions(granted ? permissions(true, true, true) : missing);
        window.reset();
        auto& shown = makeWindow();
        for (const Step step : OnboardingModel::allSteps) {
            SCOPED_TRACE(OnboardingModel::name(step).toStdString() + (granted ? "" : ", permissions missing"));
            shown.model().setStep(step);
            settle(100);
            if (!granted)
                savePicture(shown, QStringLiteral("onboarding-") + OnboardingModel::name(step) + QStringLiteral("-missing"));
            for (const std::string& fault : cutLabels(*shown.stepView()))
                ADD_FAILURE() << fault;
            // Neither kind of symbol view has a meta-object of its own.
            for (QWidget* widget : shown.stepView()->findChildren<QWidget*>()) {
                QString symbol;
                if (const auto* icon = dynamic_cast<IconSquare*>(widget))
                    symbol = icon->symbol();
                else if (const auto* mark = dynamic_cast<SymbolMark*>(widget))
                    symbol = mark->name();
                else
                    continue;
                EXPECT_TRUE(SymbolSet::standard().resolve(symbol.toStdString())) << symbol.toStdString();
            }
        }
    }
}

// Every step, light and dark, as PNGs to look at; the checks keep empty pictures out.
TEST_F(OnboardingWindowTest, Pictures)
{
    install("claude");
    install("npx");
    install("gemini");
    detectAgents();
    addWidget("clock", R"({"id": "clock", "name": "Clock", "description": "The time, always there.", "ambient": true,)"
                       R"( "initial": "main", "states": {"main": {"compact": {"leading": {"text": "12:30"}}}}})");
    addWidget("meeting", R"({"id": "meeting", "name": "Next Meeting", "description": "Your next event, five minutes before.",)"
                         R"( "show_when": {"app": "Editor"}, "initial": "main", "states": {"main": {"compact": {"leading": {"text": "Standup"}}}}})");
    model().setPermissions(permissions(true, false, true));
    for (const bool dark : {false, true}) {
        window.reset();
        defaults.remove(OnboardingModel::stepKey);
        auto& shown = makeWindow();
        if (dark)
            shown.setPalette(darkPalette(shown.palette()));
        for (const Step step : OnboardingModel::allSteps) {
            shown.model().setStep(step);
            settle(600); // the entrances
            const QImage picture = shown.grab().toImage();
            EXPECT_EQ(picture.size(), QSize(600, 620));
            savePicture(shown, QStringLiteral("onboarding-") + OnboardingModel::name(step) + (dark ? QStringLiteral("-dark") : QString()));
        }
    }
}

} // namespace
} // namespace tessellon::app::testing

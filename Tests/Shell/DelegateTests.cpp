// SPDX-License-Identifier: MIT
#include "DelegateFixture.h"
#include "Platform/LongWork.h"
#include "Recorder/ActivityRecording.h"
#include "Screen/Screen.h"
#include "Tessellon/App/LaunchOptions.h"
#include "Tessellon/App/StatusItem.h"
#include "Tessellon/App/UrlScheme.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"
#include "Tessellon/App/MainWindow/Sidebar.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/App/Onboarding/OnboardingWindow.h"
#include "Tessellon/App/Onboarding/RecordingStep.h"
#include "Tessellon/App/PrivateApps.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/JSONValue.h"
#include "Support/EventWait.h"
#include "Support/PicturesFolder.h"
#include "Support/ReadOnlyPath.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QShortcut>
#include <QTest>

#include <QDateTime>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include <QThreadPool>

namespace tessellon::app::testing {
namespace {

TEST_F(DelegateTest, FirstRunShowsTheOnboardingWindowOnly)
{
    ASSERT_TRUE(launch({}));
    ASSERT_TRUE(shows(delegate->onboardingWindow()));
    EXPECT_EQ(delegate->onboardingWindow()->windowTitle(), QStringLiteral("Welcome to Tessellon"));
    EXPECT_EQ(delegate->onboardingWindow()->size(), QSize(600, 620));
    EXPECT_EQ(delegate->mainWindow(), nullptr);
    // The island waits for onboarding, and the tray item is there.
    EXPECT_TRUE(delegate->widgets()->paused());
    ASSERT_NE(delegate->statusItem(), nullptr);
    // Opening the application before onboarding is done brings the onboarding back.
    delegate->showWindow();
    settle();
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

// The whole first run as a user makes it: Continue through every step (the recording step's
// "Skip for now" while the fakes grant nothing), quitting half-way and coming back, then Done.
TEST_F(DelegateTest, TheFirstRunWalksToDoneResumesAfterAQuitAndIsNotShownAgain)
{
    ASSERT_TRUE(launch({}));
    auto* window = qobject_cast<OnboardingWindow*>(delegate->onboardingWindow());
    ASSERT_NE(window, nullptr);
    window->next(); // welcome
    settle();
    auto* recording = qobject_cast<RecordingStep*>(window->stepView());
    ASSERT_NE(recording, nullptr);
    EXPECT_FALSE(delegate->recordingStarted()) << "not before the recording step is passed";
    if (window->continueEnabled())
        window->next();
    else
        QTest::mouseClick(recording->skipButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->model().step(), OnboardingModel::Step::agent);
    EXPECT_TRUE(delegate->recordingStarted());
    window->next(); // agent
    settle();

    // Quit on the widgets step; the next launch resumes there.
    delegate.reset();
    settle();
    ASSERT_TRUE(launch({}));
    window = qobject_cast<OnboardingWindow*>(delegate->onboardingWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->model().step(), OnboardingModel::Step::widgets);
    EXPECT_TRUE(delegate->recordingStarted()) << "the recording step was passed before";
    while (window->model().step() != OnboardingModel::Step::done) {
        window->next();
        settle();
    }
    ASSERT_TRUE(window->model().opensAtLogin());
    ASSERT_FALSE(platform.autostart->isEnabled());
    window->next(); // "Start Using Tessellon"
    settle();
    EXPECT_EQ(platform.defaults->boolValue(QStringLiteral("onboarded")), true);
    EXPECT_FALSE(platform.defaults->contains(QStringLiteral("onboardingStep")));
    EXPECT_TRUE(tessellon::testing::waitForEvents([&] { return platform.autostart->isEnabled(); })) << "opens at login, as the done step's switch said";
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    EXPECT_FALSE(delegate->widgets()->paused());
    EXPECT_EQ(delegate->mainWindow(), nullptr) << "finishing opens the island, not the main window";

    delegate.reset();
    settle();
    ASSERT_TRUE(launch({}));
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    EXPECT_TRUE(shows(delegate->mainWindow()));
}

TEST_F(DelegateTest, FinishingWithTheLoginSwitchOffRegistersNothingAndUnregistersNothing)
{
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        platform.defaults->setString(QStringLiteral("onboardingStep"), QStringLiteral("done"));
        platform.defaults->remove(QStringLiteral("onboarded"));
        static_cast<platform::FakeAutostart&>(*platform.autostart).setEnabledOutside(registered);
        ASSERT_TRUE(launch({}));
        auto* window = qobject_cast<OnboardingWindow*>(delegate->onboardingWindow());
        ASSERT_NE(window, nullptr);
        window->model().setOpensAtLogin(false);
        window->next();
        settle();
        EXPECT_EQ(platform.autostart->isEnabled(), registered);
        delegate.reset();
        settle();
    }
}

struct LaunchCase {
    const char* name;
    QStringList arguments;
    bool relaunchedAfterUpdate;
    bool opensWindow;
};

class LaunchTest : public DelegateTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, OpensTheMainWindowUnlessQuietOrAskedOtherwise)
{
    setOnboarded(true);
    if (GetParam().relaunchedAfterUpdate)
        platform.defaults->setBool(QStringLiteral("relaunchingAfterUpdate"), true);
    ASSERT_TRUE(launch(GetParam().arguments));
    EXPECT_EQ(shows(delegate->mainWindow()), GetParam().opensWindow);
    EXPECT_FALSE(delegate->widgets()->paused());
    // The flag lasts for one launch only.
    EXPECT_FALSE(platform.defaults->contains(QStringLiteral("relaunchingAfterUpdate")));
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchTest,
    ::testing::Values(LaunchCase{"Plain", {}, false, true},
        LaunchCase{"Background", {QStringLiteral("--background")}, false, false},
        LaunchCase{"AfterAnUpdate", {}, true, false},
        LaunchCase{"AnyOption", {QStringLiteral("--explore"), QStringLiteral("mcp")}, false, false},
        LaunchCase{"ShowWithoutAPage", {QStringLiteral("--show")}, false, true},
        LaunchCase{"ShowEvenInBackground", {QStringLiteral("--background"), QStringLiteral("--show"), QStringLiteral("apps")}, false, true},
        LaunchCase{"AnAddress", {QStringLiteral("tessellon://privacy")}, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DelegateTest, MainWindowHasItsSizeAndTitleAndIsMadeOnce)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    QWidget* window = delegate->mainWindow();
    ASSERT_TRUE(shows(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessellon"));
    EXPECT_EQ(window->size(), QSize(1100, 760));
    delegate->showWindow();
    settle();
    EXPECT_EQ(delegate->mainWindow(), window);
}

TEST_F(DelegateTest, ShowOpensThePageAndTheWidgetToEdit)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("timer")}));
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("timer"));
    EXPECT_TRUE(shows(delegate->mainWindow()));
}

TEST_F(DelegateTest, ShowBeforeOnboardingOpensTheOnboarding)
{
    ASSERT_TRUE(launch({QStringLiteral("--show"), QStringLiteral("trend")}));
    EXPECT_EQ(delegate->page(), QStringLiteral("trend"));
    EXPECT_EQ(delegate->mainWindow(), nullptr);
    EXPECT_TRUE(shows(delegate->onboardingWindow()));
}

TEST_F(DelegateTest, FeedbackOptionOpensTheFormInsteadOfTheWindow)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--feedback")}));
    EXPECT_EQ(delegate->mainWindow(), nullptr);
    ASSERT_TRUE(shows(delegate->feedbackWindow()));
    EXPECT_EQ(delegate->feedbackWindow()->windowTitle(), QStringLiteral("Send Feedback"));
    EXPECT_EQ(delegate->feedbackWindow()->size(), QSize(480, 420));
    EXPECT_EQ(delegate->feedbackRequest(), AppDelegate::defaultFeedbackRequest());
}

TEST_F(DelegateTest, LaterLaunchesAreHandledByTheFirst)
{
    auto* first = firstInstance();
    ASSERT_TRUE(first);
    auto& instance = *first;

    instance.launchAgain({QStringLiteral("tessellon://feedback/not-for-me")});
    settle();
    ASSERT_TRUE(shows(delegate->feedbackWindow()));
    EXPECT_EQ(delegate->feedbackRequest()->prefill, UrlScheme::notForMePrefill);
    EXPECT_EQ(delegate->mainWindow(), nullptr);

    // The same address only brings the same form forward; another request replaces it.
    const QPointer<QWidget> form = delegate->feedbackWindow();
    instance.launchAgain({QStringLiteral("tessellon://feedback/not-for-me")});
    settle();
    EXPECT_EQ(delegate->feedbackWindow(), form.data());
    instance.launchAgain({QStringLiteral("tessellon://feedback")});
    settle();
    EXPECT_NE(delegate->feedbackWindow(), form.data());
    EXPECT_TRUE(delegate->feedbackRequest()->prefill.isEmpty());

    instance.launchAgain({QStringLiteral("tessellon://privacy")});
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("privacy"));
    EXPECT_TRUE(shows(delegate->mainWindow()));

    // Opened again with nothing to do, after the window was closed: the window comes back.
    delegate->mainWindow()->close();
    settle();
    EXPECT_FALSE(shows(delegate->mainWindow()));
    instance.launchAgain({});
    settle();
    EXPECT_TRUE(shows(delegate->mainWindow()));

    // A second login-item start changes nothing; "--show" opens its page.
    delegate->mainWindow()->close();
    settle();
    instance.launchAgain({QStringLiteral("--background")});
    settle();
    EXPECT_FALSE(shows(delegate->mainWindow()));
    instance.launchAgain({QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("clock")});
    settle();
    EXPECT_TRUE(shows(delegate->mainWindow()));
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("clock"));

    // "--show" without a page brings the window back on the page it had, the same widget's
    // editor; so does "--show" while the window is open.
    delegate->mainWindow()->close();
    settle();
    instance.launchAgain({QStringLiteral("--show")});
    settle();
    EXPECT_TRUE(shows(delegate->mainWindow()));
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("clock"));
    instance.launchAgain({QStringLiteral("--show")});
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("clock"));
    // Another page, and the editor's widget is kept for when the editor is named again.
    instance.launchAgain({QStringLiteral("--show"), QStringLiteral("privacy")});
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("privacy"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("clock"));
}

// Nothing to edit, review or look at: the editor, the import review and the draft page would be
// empty under a chosen Widgets row, so the window comes up on the Widgets page, whatever asked.
TEST_F(DelegateTest, APageWithNothingToShowGivesWayToTheWidgetsPage)
{
    const std::vector<QStringList> launches{
        {QStringLiteral("tessellon://widget")},
        {QStringLiteral("--show"), QStringLiteral("widget")},
        {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("--show")},
        {QStringLiteral("tessellon://importReview")},
        {QStringLiteral("--show"), QStringLiteral("importReview")},
        {QStringLiteral("tessellon://draft")},
        {QStringLiteral("--show-stats"), QStringLiteral("draft")},
    };
    for (const QStringList& arguments : launches) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        auto* instance = firstInstance();
        ASSERT_TRUE(instance);
        instance->launchAgain(arguments);
        settle();
        EXPECT_TRUE(shows(delegate->mainWindow()));
        EXPECT_EQ(delegate->page(), QStringLiteral("widgets"));
        EXPECT_EQ(delegate->editingWidget(), std::nullopt);
        delegate.reset();
        settle();
    }
}

// "--show" with each page's name, nothing open in the application: the window shows that page, or
// the page that holds it, and never an empty page area.
TEST_F(DelegateTest, EveryPageNameShowsAPage)
{
    const std::set<QString> heldByWidgets{QStringLiteral("widget"), QStringLiteral("importReview"), QStringLiteral("draft")};
    auto* instance = firstInstance();
    ASSERT_TRUE(instance);
    for (const QString& name : LaunchOptions::pageNames()) {
        SCOPED_TRACE(name.toStdString());
        instance->launchAgain({QStringLiteral("--show"), name});
        settle();
        auto* window = qobject_cast<MainWindow*>(delegate->mainWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(shows(window));
        EXPECT_EQ(delegate->page(), heldByWidgets.contains(name) ? QStringLiteral("widgets") : name);
        const MainView& view = *window->view();
        // A page is built on a worker: a loaded machine may take seconds.
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return view.page() && !view.pendingPage(); }, 30000))
            << "an empty page area: a page " << (view.page() != nullptr) << ", one waiting " << (view.pendingPage() != nullptr)
            << ", the window shown " << window->isVisible() << ", the page asked " << delegate->page().toStdString();
    }
}

// Tab from the sidebar's row goes on to the first control of the page, one a screen reader can
// name; the scrolling page around the controls is no stop of its own.
TEST_F(DelegateTest, TabFromTheSidebarReachesTheFirstControlOfThePage)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    auto* window = qobject_cast<MainWindow*>(delegate->mainWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    MainView& view = *window->view();
    for (const char* page : {"general", "widgets", "island", "agent", "privacy"}) {
        SCOPED_TRACE(page);
        delegate->openUrls({QStringLiteral("tessellon://") + QLatin1String(page)});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return view.page() && !view.pendingPage() && view.page()->isVisible(); }));
        SidebarRow* row = view.sidebar()->tabStop();
        ASSERT_NE(row, nullptr);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(view.page()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(focused), nullptr) << focused->metaObject()->className();
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).isEmpty())
            << focused->metaObject()->className();
        window->grab().save(tessellon::testing::picturesFolder() + QStringLiteral("/first-tab-stop-") + QLatin1String(page)
            + QStringLiteral(".png"));
    }
}

// The Activity page, its detail pages and the widget editor are no Tab stop of their own: Tab
// through the whole window never rests on the page itself, where nothing shows that it has the
// keyboard.
TEST_F(DelegateTest, NoPageIsATabStopOfItsOwn)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    auto* window = qobject_cast<MainWindow*>(delegate->mainWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    MainView& view = *window->view();
    for (const char* name : {"today", "trend", "hours", "apps", "sessions", "widget"}) {
        SCOPED_TRACE(name);
        QStringList show{QStringLiteral("--show"), QLatin1String(name)};
        if (show.last() == u"widget")
            show << QStringLiteral("clock");
        delegate->handleLaunch(show);
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return view.page() && !view.pendingPage() && view.page()->isVisible(); }));
        QWidget* page = view.page();
        SidebarRow* row = view.sidebar()->tabStop();
        ASSERT_NE(row, nullptr);
        row->setFocus(Qt::TabFocusReason);
        for (int step = 0; step < 80; ++step) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_NE(focused, page) << "step " << step;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(page)) {
                EXPECT_NE(focused, area->viewport()) << "step " << step;
            }
            if (focused == row)
                break;
        }
    }
}

TEST_F(DelegateTest, AForwardedHostKeepsItsCase)
{
    auto* first = firstInstance();
    ASSERT_TRUE(first);
    auto& instance = *first;
    instance.launchAgain({QStringLiteral("tessellon://Privacy")});
    settle();
    EXPECT_TRUE(shows(delegate->mainWindow()));
    EXPECT_EQ(delegate->page(), QStringLiteral("today"));
}

TEST_F(DelegateTest, AnUpdateAddressOnlyBringsUpTheUpdates)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    delegate->openUrls({QStringLiteral("tessellon://update/install")});
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("general"));
    EXPECT_EQ(delegate->updatesShown(), 1);
    EXPECT_TRUE(shows(delegate->mainWindow()));
}

TEST_F(DelegateTest, TheTrayMenuOpensTheWindowsAndTheUpdates)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    QMenu& menu = delegate->statusItem()->menu();
    emit menu.aboutToShow();
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    actions[1]->trigger(); // Check for Updates…
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("general"));
    EXPECT_TRUE(shows(delegate->mainWindow()));
    actions[2]->trigger(); // Send Feedback…
    settle();
    EXPECT_TRUE(shows(delegate->feedbackWindow()));
}

TEST_F(DelegateTest, WindowKeysCloseAndTheApplicationStays)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    QWidget* window = delegate->mainWindow();
    ASSERT_TRUE(shows(window));
    QList<QKeySequence> keys;
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        keys << shortcut->key();
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_M)));
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_W))
            emit shortcut->activated();
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate->mainWindow(), window); // kept for the next opening
}

TEST_F(DelegateTest, PermissionsAreReadAgainOnlyWhileAWindowShows)
{
    ASSERT_TRUE(launch({}));
    EXPECT_TRUE(delegate->refreshesPermissions()); // the onboarding window
    delegate->onboardingWindow()->hide();
    settle();
    EXPECT_FALSE(delegate->refreshesPermissions());

    setOnboarded(true);
    delegate->showWindow();
    settle();
    ASSERT_TRUE(shows(delegate->mainWindow()));
    EXPECT_TRUE(delegate->refreshesPermissions());
    delegate->mainWindow()->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_FALSE(delegate->refreshesPermissions());
    delegate->mainWindow()->setWindowState(Qt::WindowNoState); // restored
    settle();
    EXPECT_TRUE(delegate->refreshesPermissions());
    delegate->mainWindow()->close();
    settle();
    EXPECT_FALSE(delegate->refreshesPermissions());
}

TEST_F(DelegateTest, TheMainWindowKeepsItsFrame)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    delegate->mainWindow()->setGeometry(100, 120, 900, 640);
    delegate->mainWindow()->close();
    delegate.reset();
    ASSERT_TRUE(launch({}));
    EXPECT_EQ(delegate->mainWindow()->size(), QSize(900, 640));
}

TEST_F(DelegateTest, ADatabaseThatCannotOpenIsToldAndEndsTheApplication)
{
    home.write("data/tessellon.sqlite", "this is not a database, and it is long enough to be read as one");
    EXPECT_FALSE(launch({}));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(u"Tessellon can't open its database|"));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(delegate->islandPanel(), nullptr) << "the island, shown first, stays up beside the alert";
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->widgets(), nullptr);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
}

// A store that can be read but not written would record nothing, without a word.
TEST_F(DelegateTest, ADatabaseThatCannotBeWrittenIsToldAtLaunchAndEndsTheApplication)
{
    namespace fs = std::filesystem;
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    delegate.reset();
    // A launch's background passes over the store end before its modes change.
    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(10000));
    const auto database = home / "data/tessellon.sqlite";
    const auto recorded = [&] {
        return core::EventStore(platform.database).events(0, std::numeric_limits<std::int64_t>::max()).size();
    };

    // A data folder whose mode keeps its owner from writing is the owner's to mend: the launch
    // makes it private again, as it does at every launch, and records.
    const auto before = recorded();
    fs::permissions(database.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_TRUE(launch({}));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(fs::status(database.parent_path()).permissions(), fs::perms::owner_all);
    delegate->willTerminate();
    delegate.reset();
    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(10000));
    EXPECT_GT(recorded(), before) << "the recording is written";

    // A database file that can't be written is told, and the application ends.
    {
        const tessellon::testing::ReadOnlyPath locked(database);
        if (!locked.holds())
            GTEST_SKIP() << "this file system lets every write through";
        EXPECT_FALSE(launch({}));
        delegate.reset();
    }
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(u"Tessellon can't open its database|")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(u"read-only")) << alerts[0].toStdString();
    EXPECT_EQ(quits, 1);
    alerts.clear();
    quits = 0;
    // Writable again, it opens as before.
    ASSERT_TRUE(launch({}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(DelegateTest, PermissionsFollowTheFacilities)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({}));
    const Permissions got = delegate->permissions();
    EXPECT_EQ(got, delegate->permissionCheck().read());
    EXPECT_EQ(delegate->permissions().missing(), got.missing());
}

TEST_F(DelegateTest, TheRecordingStartsAtLaunchAndIsWrittenAtTermination)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    ASSERT_NE(delegate->recording(), nullptr);
    delegate->willTerminate();
    std::vector<std::string> kinds;
    for (const auto& event : core::EventStore(platform.database).events(0, std::numeric_limits<std::int64_t>::max()))
        kinds.push_back(event.kind.rawValue.str());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "recorder.start");
    EXPECT_EQ(kinds.back(), "recorder.stop");
}

TEST_F(DelegateTest, EveryReaderSeesTheSamePrivateApplications)
{
    std::set<std::string> defaultIds;
    for (const auto& id : PrivateApps::defaults())
        defaultIds.insert(id.toStdString());
    for (const char* stored : {"", "7", "[1, 2]"}) {
        SCOPED_TRACE(stored);
        home.write("settings.json", std::string(R"({"onboarded": true)") + (*stored ? std::string(R"(, "privateApps": )") + stored : "") + "}");
        platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
        ASSERT_TRUE(launch({QStringLiteral("--background")}));
        EXPECT_EQ(delegate->appModel()->privateApps(), PrivateApps::defaults());
        EXPECT_EQ(delegate->recording()->recorder().privateBundles.listed(), PrivateApps::defaults());
        ASSERT_NE(delegate->screen(), nullptr);
        EXPECT_EQ(delegate->screen()->privateApps().size(), defaultIds.size());
        delegate.reset();
        // The defaults live in memory: what was stored (or not) stays as it was, so a later
        // release's list reaches every user who never changed it.
        const auto written = core::JSONValue::parse(tessellon::testing::readFile(home / "settings.json"));
        ASSERT_TRUE(written && written->isObject());
        const auto found = written->object()->find("privateApps");
        if (*stored)
            EXPECT_NE(found, written->object()->end());
        else
            EXPECT_EQ(found, written->object()->end());
        if (std::string(stored) == "7") {
            EXPECT_EQ(found->second, core::JSONValue(7.0));
        }
    }
    home.write("settings.json", R"({"privateApps": ["org.example.Vault"]})");
    platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    EXPECT_EQ(delegate->appModel()->privateApps(), QStringList{QStringLiteral("org.example.Vault")});
    ASSERT_NE(delegate->screen(), nullptr);
    EXPECT_EQ(delegate->screen()->privateApps(), QSet<QString>{QStringLiteral("org.example.Vault")});
    // The screen tools follow a change at once.
    platform.defaults->setStringList(PrivateApps::key, {QStringLiteral("org.example.Chat")});
    EXPECT_EQ(delegate->screen()->privateApps(), QSet<QString>{QStringLiteral("org.example.Chat")});
}

TEST_F(DelegateTest, TheFirstLaunchWritesOnlyWhatTheProgramChanged)
{
    ASSERT_TRUE(launch({}));
    setOnboarded(true); // as the onboarding does when the user finishes it
    delegate->showWindow();
    settle();
    delegate.reset();
    settle();
    const auto written = core::JSONValue::parse(tessellon::testing::readFile(home / "settings.json"));
    ASSERT_TRUE(written && written->isObject());
    // The version that ran (for the greeting after an update), the one-time redaction (and its rules), the
    // window's frame and what this test set; no registered default.
    const std::set<std::string> allowed{"onboarded", "lastRunVersion", "storedSecretsRedacted", "storedSecretsRedactionRules",
                                        "mainWindowFrame"};
    for (const auto& [key, value] : *written->object())
        EXPECT_TRUE(allowed.count(key)) << key << " was written";
}

// The recording's sources as the fakes drive them: a window comes to the front, a key is typed,
// text is copied.
void someActivity(PlatformBundle& platform)
{
    auto& windows = static_cast<platform::FakeWindowTracker&>(*platform.windows);
    windows.open({7, QStringLiteral("notes.txt - Editor"), QStringLiteral("org.example.Editor"), 4242, QRect(0, 0, 800, 600), false});
    windows.focus(7);
    platform::KeyPress press;
    press.combo = *spec::KeyCombo::parse("a");
    press.isKnown = true;
    press.keyText = QStringLiteral("a");
    press.time = QDateTime::currentMSecsSinceEpoch();
    static_cast<platform::FakeKeyTap&>(*platform.keys).press(press);
    static_cast<platform::FakeClipboard&>(*platform.clipboard).copy(QStringLiteral("copied text"), QStringLiteral("org.example.Editor"));
}

std::vector<std::string> storedKinds(const std::filesystem::path& database)
{
    std::vector<std::string> kinds;
    if (!std::filesystem::exists(database))
        return kinds;
    for (const auto& event : core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max()))
        kinds.push_back(event.kind.rawValue.str());
    return kinds;
}

TEST_F(DelegateTest, NothingIsRecordedUntilOnboardingPassesItsRecordingStep)
{
    ASSERT_TRUE(launch({}));
    EXPECT_FALSE(delegate->recordingStarted());
    // The onboarding asks for the permissions before anything is recorded: the key tap that
    // could run counts as there.
    EXPECT_TRUE(delegate->permissions().inputMonitoring);
    someActivity(platform);
    delegate->widgets()->runtime().open("welcome", widgets::WidgetRuntime::Opening{});
    settle();
    for (const char* step : {"welcome", "recording"}) {
        platform.defaults->setString(QStringLiteral("onboardingStep"), QString::fromLatin1(step));
        settle();
        EXPECT_FALSE(delegate->recordingStarted()) << step;
    }
    delegate->recording()->flush();
    EXPECT_TRUE(storedKinds(platform.database).empty()) << storedKinds(platform.database).size() << " events";

    // Continue (or "Skip for now") on the recording step stores the next step.
    platform.defaults->setString(QStringLiteral("onboardingStep"), QStringLiteral("agent"));
    settle();
    EXPECT_TRUE(delegate->recordingStarted());
    delegate->recording()->flush();
    const auto kinds = storedKinds(platform.database);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "recorder.start");
}

TEST_F(DelegateTest, ALaunchRecordsOnlyPastTheRecordingStep)
{
    const struct {
        const char* settings;
        bool records;
    } cases[] = {
        {"{}", false},
        {R"({"onboardingStep": "recording"})", false},
        {R"({"onboardingStep": "Agent"})", false},
        {R"({"onboardingStep": "shortcut"})", true},
        {R"({"onboarded": true})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The last launch's background passes over the database end first.
        ASSERT_TRUE(tessellon::platform::longWork().waitForDone(10000));
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        std::filesystem::remove_all(home / "data");
        home.write("settings.json", c.settings);
        platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
        ASSERT_TRUE(launch({QStringLiteral("--background")}));
        EXPECT_EQ(delegate->recordingStarted(), c.records);
        someActivity(platform);
        settle();
        delegate.reset();
        EXPECT_EQ(storedKinds(platform.database).empty(), !c.records);
    }
    // Finishing the onboarding from the first step (as a later release's onboarding may) starts it too.
    home.write("settings.json", "{}");
    platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
    ASSERT_TRUE(launch({}));
    setOnboarded(true);
    EXPECT_TRUE(delegate->recordingStarted());
}

TEST_F(DelegateTest, TheMainWindowShowsTheStoredRecordingSwitchWhicheverStartsFirst)
{
    // The main window's model is made before the recording applies the stored switch, at launch or
    // when onboarding passes its recording step.
    for (const char* settings : {R"({"onboarded": true, "recordsActivity": false})",
             R"({"onboardingStep": "recording", "recordsActivity": false})"}) {
        SCOPED_TRACE(settings);
        std::filesystem::remove_all(home / "data");
        home.write("settings.json", settings);
        platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
        ASSERT_TRUE(launch({QStringLiteral("--background")}));
        platform.defaults->setString(QStringLiteral("onboardingStep"), QStringLiteral("agent"));
        settle();
        ASSERT_TRUE(delegate->recordingStarted());
        ASSERT_FALSE(delegate->recording()->recorder().isOn());
        EXPECT_FALSE(delegate->appModel()->recordsActivity());

        // The switch shown off turns recording on with one click.
        delegate->appModel()->setRecordsActivity(!delegate->appModel()->recordsActivity());
        EXPECT_TRUE(platform.defaults->boolValue(QStringLiteral("recordsActivity"), false));
        EXPECT_TRUE(delegate->recording()->recorder().isOn());
        delegate.reset();
    }
}

TEST_F(DelegateTest, TheMainWindowGetsPermissionsAndBrowserRows)
{
    setOnboarded(true);
    static_cast<platform::FakeApplications&>(*platform.applications)
        .setInstalled({{QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), {}, {}, {}},
            {QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator"), {}, {}, {}}});
    static_cast<platform::FakeAccessibility&>(*platform.accessibility).setSupported(false);
    ASSERT_TRUE(launch({}));
    const auto& rows = delegate->appModel()->appPermissions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "firefox-esr");
    EXPECT_EQ(rows[0].usedFor, QStringLiteral("Websites in your activity"));
    // Without the accessibility bus no browser answers, and the rows say what to turn on.
    EXPECT_EQ(rows[0].status, AppModel::AppPermission::Status::denied);
    EXPECT_FALSE(rows[0].hint.isEmpty());
    EXPECT_FALSE(delegate->appModel()->permissions().accessibility);
    EXPECT_FALSE(delegate->appModel()->permissions().accessibilityHint.isEmpty());
}

// Runs the event loop until `done` holds or the time is up.
template <typename Done>
bool waitFor(Done done, int ms = 5000)
{
    return tessellon::testing::waitForEvents(done, ms);
}

std::string shownWidget(AppDelegate& delegate)
{
    const auto& active = delegate.widgets()->runtime().active();
    return active ? active->id + "." + active->state : "";
}

TEST_F(DelegateTest, ABrowserWhoseAddressWasReadIsGranted)
{
    setOnboarded(true);
    static_cast<platform::FakeApplications&>(*platform.applications)
        .setInstalled({{QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), {}, {}, {}},
            {QStringLiteral("chromium"), QStringLiteral("Chromium"), {}, {}, {}}});
    // The recording's accessibility: Firefox's front window shows an address.
    platform.makeAccessibility = [] {
        auto accessibility = std::make_unique<platform::FakeAccessibility>();
        accessibility->setWindow(4100, {});
        accessibility->setBrowserWindow(4100,
            platform::BrowserWindow{QStringLiteral("example.org/page"), QStringLiteral("Example \u2014 Mozilla Firefox"), false});
        return accessibility;
    };
    ASSERT_TRUE(launch({}));
    using Status = AppModel::AppPermission::Status;
    const auto status = [&](const char* id) {
        for (const auto& row : delegate->appModel()->appPermissions())
            if (row.id == id)
                return std::optional(row.status);
        return std::optional<Status>();
    };
    EXPECT_EQ(status("firefox-esr"), Status::unknown);
    auto& windows = static_cast<platform::FakeWindowTracker&>(*platform.windows);
    windows.open({9, QStringLiteral("Example \u2014 Mozilla Firefox"), QStringLiteral("firefox-esr"), 4100, QRect(0, 0, 900, 700), false});
    windows.focus(9);
    EXPECT_TRUE(waitFor([&] { return status("firefox-esr") == Status::granted; })) << int(status("firefox-esr").value_or(Status::notOpen));
    // A browser that was never read stays unknown, and its row says how to let it answer.
    EXPECT_EQ(status("chromium"), Status::unknown);
}

TEST_F(DelegateTest, AccessibilityChangesAreFollowedWithNoWindowAndNoTimer)
{
    setOnboarded(true);
    auto& windows = static_cast<platform::FakeWindowTracker&>(*platform.windows);
    windows.open({5, QStringLiteral("Plan A - Editor"), QStringLiteral("org.example.Editor"), 4300, QRect(0, 0, 800, 600), false});
    windows.focus(5);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    auto& bus = static_cast<platform::FakeAccessibilityBus&>(*platform.accessibilityBus);
    const auto heartbeats = [&] {
        delegate->recording()->flush();
        const auto kinds = storedKinds(platform.database);
        return std::count(kinds.begin(), kinds.end(), "recorder.heartbeat");
    };
    const auto front = [&] { return delegate->recording()->frontDescription().value_or(""); };
    // What the last heartbeat says of the window source.
    const auto windowSource = [&] {
        delegate->recording()->flush();
        std::string state;
        for (const auto& event : core::EventStore(platform.database).events(0, std::numeric_limits<std::int64_t>::max()))
            if (event.kind == core::Event::Kind::recorderHeartbeat)
                if (const auto* source = event.payload.at("sources")["windows"]; source && source->string())
                    state = *source->string();
        return state;
    };
    ASSERT_NE(front().find("Plan A"), std::string::npos) << front();
    ASSERT_EQ(heartbeats(), 0);

    // Withdrawn: the bus went away. Window tracking stops, a heartbeat says so.
    bus.setRunning(false);
    settle();
    EXPECT_FALSE(delegate->permissions().accessibility);
    EXPECT_EQ(heartbeats(), 1);
    EXPECT_EQ(windowSource(), "no_permission");
    windows.setTitle(5, QStringLiteral("Plan B - Editor"));
    settle();
    EXPECT_NE(front().find("Plan A"), std::string::npos) << "titles are not followed without accessibility: " << front();

    // Granted again: the front application is adopted with its window as it is now.
    bus.setRunning(true);
    settle();
    EXPECT_TRUE(delegate->permissions().accessibility);
    EXPECT_EQ(heartbeats(), 2);
    EXPECT_NE(front().find("Plan B"), std::string::npos) << front();
    EXPECT_EQ(windowSource(), "ok");

    // A turn of the switch that changes nothing records nothing; nothing ran on a timer.
    bus.turnSwitch();
    settle();
    EXPECT_EQ(heartbeats(), 2);
    EXPECT_FALSE(delegate->refreshesPermissions());
}

TEST_F(DelegateTest, AfterAnUpdateTheUpdateWidgetGreetsOnceOnboarded)
{
    platform.shippedWidgets = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets";
    platform.defaults->setString(QStringLiteral("lastRunVersion"), QStringLiteral("0.0.1"));
    // Before onboarding: no greeting, but the running version is recorded.
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    EXPECT_NE(platform.defaults->string(QStringLiteral("lastRunVersion")), QStringLiteral("0.0.1"));
    EXPECT_FALSE(waitFor([&] { return shownWidget(*delegate).rfind("update.", 0) == 0; }, 2500));
    delegate.reset();

    setOnboarded(true);
    platform.defaults->setString(QStringLiteral("lastRunVersion"), QStringLiteral("0.0.1"));
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    EXPECT_TRUE(waitFor([&] { return shownWidget(*delegate) == "update.updated"; })) << shownWidget(*delegate);
}

TEST_F(DelegateTest, TheCelebrationOpensTheWelcomeWidget)
{
    platform.shippedWidgets = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets";
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--celebrate")}));
    EXPECT_EQ(delegate->mainWindow(), nullptr); // an option: no window
    EXPECT_TRUE(waitFor([&] { return shownWidget(*delegate).rfind("welcome.", 0) == 0; })) << shownWidget(*delegate);
}

TEST_F(DelegateTest, TheIslandAndTheEditorOpenTheirPages)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    auto& island = delegate->islandPanel()->model();
    island.openIdeas();
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("widgets"));
    ASSERT_TRUE(shows(delegate->mainWindow()));
    delegate->mainWindow()->close();
    delegate->widgets()->onEditWidget("timer");
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
    EXPECT_EQ(delegate->editingWidget(), QStringLiteral("timer"));
    EXPECT_TRUE(shows(delegate->mainWindow()));
    delegate->mainWindow()->close();
    island.openApp();
    settle();
    EXPECT_TRUE(shows(delegate->mainWindow()));
    EXPECT_EQ(delegate->page(), QStringLiteral("widget"));
}

TEST_F(DelegateTest, AWidgetsOwnAddressOpensItsPageWithoutTheDesktop)
{
    platform.shippedWidgets = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets";
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    auto& runtime = delegate->widgets()->runtime();
    widgets::WidgetRuntime::Opening how;
    how.state = "failed";
    ASSERT_TRUE(runtime.open("ai", how));
    // The launcher's "Agent settings" button.
    std::vector<spec::Action> actions;
    const auto& blocks = runtime.widgets().at("ai").spec.states.at("failed").expanded->blocks;
    std::function<void(const std::vector<spec::Component>&)> find = [&](const std::vector<spec::Component>& components) {
        for (const auto& component : components) {
            if (const auto* row = std::get_if<spec::Component::Row>(&component.payload))
                find(row->children);
            else if (const auto* button = std::get_if<spec::Component::Button>(&component.payload))
                if (button->label == "Agent settings")
                    actions = button->actions;
        }
    };
    find(blocks);
    ASSERT_FALSE(actions.empty());
    runtime.perform(actions, {});
    settle();
    EXPECT_EQ(delegate->page(), QStringLiteral("agent"));
    EXPECT_TRUE(shows(delegate->mainWindow()));
    EXPECT_TRUE(static_cast<platform::FakeApplications&>(*platform.applications).opened().isEmpty()) << "not handed to the desktop";
}

TEST_F(DelegateTest, TerminationRunsOnce)
{
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    delegate->willTerminate();
    EXPECT_TRUE(delegate->terminated());
    delegate->willTerminate();
    EXPECT_TRUE(delegate->terminated());
}

// The widgets' clipboard watches run only for the copies the recording lets them read: not for
// the one on the clipboard at launch (its maker can't be told: the run shows what was kept without
// reaching the clipboard), not for a private window's, and for a normal window's.
TEST_F(DelegateTest, AClipboardWatchRunsOnlyForCopiesTheRecordingLetsBeRead)
{
    const auto runs = home / "runs";
    home.write("shipped/library.json", R"({"on": ["probe"]})");
    home.write("shipped/library/probe/widget.json",
        R"({"id": "probe", "name": "Probe", "watch": [{"script": "clip.sh", "on": ["clipboard"], "as": "probe"}],
            "show_when": {"probe.never": {"matches": "."}}, "initial": "s",
            "states": {"s": {"compact": {"trailing": {"text": "x"}}}}})");
    home.write("shipped/library/probe/clip.sh", "echo \"${DISPLAY-unset}\" >> '" + runs.string() + "'\necho '{}'\n");
    const auto lines = [&] {
        std::vector<std::string> read;
        std::ifstream in(runs);
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    auto& clipboard = static_cast<platform::FakeClipboard&>(*platform.clipboard);
    auto& windows = static_cast<platform::FakeWindowTracker&>(*platform.windows);
    clipboard.copy(QStringLiteral("before launch"), QStringLiteral("org.example.Editor"));
    setOnboarded(true);
    ASSERT_TRUE(launch({QStringLiteral("--background")}));
    ASSERT_TRUE(delegate->recordingStarted());
    ASSERT_TRUE(waitFor([&] { return lines().size() == 1; })) << "runs once when needed";
    EXPECT_EQ(lines().front(), "") << "without the display";
    auto& sources = delegate->widgets()->runtime().sources();

    windows.open({7, QStringLiteral("New Tab - Chromium (Incognito)"), QStringLiteral("chromium"), 4242, QRect(0, 0, 800, 600), false});
    windows.focus(7);
    clipboard.copy(QStringLiteral("incognito words"), QStringLiteral("chromium"), false, 4242);
    settle();
    ASSERT_TRUE(waitFor([&] { return sources.running().empty(); }));
    EXPECT_EQ(lines().size(), 1u) << "no run for a private window's copy";

    windows.open({8, QStringLiteral("notes.txt - Editor"), QStringLiteral("org.example.Editor"), 4343, QRect(0, 0, 800, 600), false});
    windows.focus(8);
    clipboard.copy(QStringLiteral("release notes"), QStringLiteral("org.example.Editor"), false, 4343);
    ASSERT_TRUE(waitFor([&] { return lines().size() == 2 && sources.running().empty(); }));
    EXPECT_NE(lines().back(), "") << "a readable copy is read from the display";
}

} // namespace
} // namespace tessellon::app::testing

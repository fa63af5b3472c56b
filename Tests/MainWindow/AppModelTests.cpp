// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tessellon::app::testing {
namespace {

using Page = AppModel::Page;

TEST(PageNames, EveryCaseNameAndNothingElse)
{
    for (int i = 0; i < AppModel::pageCount; ++i) {
        const auto page = Page(i);
        EXPECT_EQ(AppModel::pageNamed(AppModel::name(page)), page) << AppModel::name(page).toStdString();
    }
    EXPECT_EQ(AppModel::pageNamed(QStringLiteral("importReview")), Page::importReview);
    for (const char* text : {"Today", "today ", "", "importreview", "general/x"})
        EXPECT_EQ(AppModel::pageNamed(QLatin1String(text)), std::nullopt) << text;
}

TEST(PageNames, ActivityDetailsAreTheFourStatisticsPages)
{
    std::set<Page> details;
    for (int i = 0; i < AppModel::pageCount; ++i)
        if (AppModel::isTodayDetail(Page(i)))
            details.insert(Page(i));
    EXPECT_EQ(details, (std::set<Page>{Page::trend, Page::hours, Page::apps, Page::sessions}));
}

TEST(AppModelPermissions, MissingCountsTheUngranted)
{
    EXPECT_EQ((permissions(true, true, true).missing()), 0);
    EXPECT_EQ((permissions(false, true, false).missing()), 2);
    EXPECT_EQ(AppModel::Permissions{}.missing(), 3);
}

using AppModelTest = MainWindowSetup;

TEST_F(AppModelTest, PrivateAppsFallBackToTheDefaultListWhenMissingOrMalformed)
{
    struct Case {
        const char* name;
        std::optional<core::JSONValue> stored;
        QStringList expected;
    };
    const QStringList mine{QStringLiteral("org.gnome.Evolution")};
    const std::vector<Case> cases{
        {"absent", std::nullopt, defaultApps},
        {"not a list", core::JSONValue(std::string("org.gnome.Evolution")), defaultApps},
        {"list with a number", core::JSONValue(core::JSONValue::Array{core::JSONValue(1.0)}), defaultApps},
        {"the user's list", core::JSONValue(core::JSONValue::Array{core::JSONValue(std::string("org.gnome.Evolution"))}), mine},
        {"the user's empty list", core::JSONValue(core::JSONValue::Array{}), QStringList()},
    };
    for (const auto& c : cases) {
        if (c.stored)
            defaults.setJSON(QStringLiteral("privateApps"), *c.stored);
        else
            defaults.remove(QStringLiteral("privateApps"));
        AppModel fresh(defaults, recorder, *controller, defaultApps);
        EXPECT_EQ(fresh.privateApps(), c.expected) << c.name;
    }
}

TEST_F(AppModelTest, MalformedPrivateSitesReadAsEmpty)
{
    defaults.setJSON(QStringLiteral("privateSites"), core::JSONValue(std::string("bank.com")));
    EXPECT_TRUE(model().privateSites().isEmpty());
}

TEST_F(AppModelTest, ConstructionRunsNoChangeAction)
{
    recorder.on = false;
    model();
    EXPECT_FALSE(app->recordsActivity());
    EXPECT_EQ(recorder.setOnCalls, 0);
    EXPECT_FALSE(recorder.bundles.has_value());
    EXPECT_FALSE(defaults.contains(QStringLiteral("recordsActivity")));
}

TEST_F(AppModelTest, PrivateListsAreStoredAndHandedToTheRecorder)
{
    model().setPrivateApps({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(defaults.stringList(QStringLiteral("privateApps")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(recorder.bundles, (std::set<std::string>{"a", "b"}));

    app->setPrivateSites({QStringLiteral("bank.com")});
    EXPECT_EQ(defaults.stringList(QStringLiteral("privateSites")), QStringList{QStringLiteral("bank.com")});
    EXPECT_EQ(recorder.sites, std::vector<std::string>{"bank.com"});
}

TEST_F(AppModelTest, AddPrivateSiteNormalisesAndRefusesWhatIsNoSite)
{
    model().setPrivateSites({QStringLiteral("bank.com")});
    QSignalSpy changed(app.get(), &AppModel::privateSitesChanged);
    struct Case {
        const char* typed;
        bool accepted;
    };
    for (const Case c : {Case{"", false}, Case{"a b.com", false}, Case{"localhost", false}, Case{"  https://WWW.Bank.com/login ", true}})
        EXPECT_EQ(app->addPrivateSite(QLatin1String(c.typed)), c.accepted) << c.typed;
    EXPECT_EQ(changed.count(), 0) << "an existing or refused site changes nothing";
    EXPECT_TRUE(app->addPrivateSite(QStringLiteral("mail.example.org")));
    EXPECT_EQ(app->privateSites(), (QStringList{QStringLiteral("bank.com"), QStringLiteral("mail.example.org")}));
    EXPECT_EQ(defaults.stringList(QStringLiteral("privateSites")), app->privateSites());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppModelTest, AddPrivateAppAppendsOnlyNewIdsAndStoresEvenWhenNothingIsNew)
{
    model().setPrivateApps({QStringLiteral("a")});
    recorder.bundles.reset();

    app->pickApplications = [] { return QStringList(); };
    app->addPrivateApp();
    EXPECT_FALSE(recorder.bundles.has_value()) << "a cancelled pick changes nothing";

    app->pickApplications = [] { return QStringList{QStringLiteral("a")}; };
    app->addPrivateApp();
    EXPECT_EQ(app->privateApps(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(recorder.bundles, std::set<std::string>{"a"}) << "stored and handed on again";

    app->pickApplications = [] { return QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}; };
    app->addPrivateApp();
    EXPECT_EQ(app->privateApps(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
}

TEST_F(AppModelTest, RecordingSwitchStoresAndTurnsTheRecorderEvenWhenUnchanged)
{
    model().setRecordsActivity(true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("recordsActivity")), true);
    EXPECT_EQ(recorder.setOnCalls, 1);
    app->setRecordsActivity(false);
    EXPECT_FALSE(recorder.on);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("recordsActivity")), false);
}

TEST_F(AppModelTest, TheSwitchFollowsTheRecorderSwitchedElsewhere)
{
    model();
    QSignalSpy changed(app.get(), &AppModel::recordsActivityChanged);
    recorder.on = false;
    recorder.switched();
    EXPECT_FALSE(app->recordsActivity());
    recorder.switched();
    EXPECT_EQ(changed.count(), 1) << "only a change is published";
    app.reset();
    EXPECT_FALSE(recorder.switched) << "a model that is gone is not called";
}

TEST_F(AppModelTest, RefreshPublishesOnlyChanges)
{
    model();
    int reads = 0;
    app->refreshPermissions = [&] {
        ++reads;
        app->setPermissions(permissions(true, false, true));
    };
    QSignalSpy permissionsSpy(app.get(), &AppModel::permissionsChanged);
    QSignalSpy error(app.get(), &AppModel::writeErrorChanged);
    QSignalSpy login(app.get(), &AppModel::loginItemChanged);
    recorder.writeError = QStringLiteral("disk I/O error");
    app->refresh();
    app->refresh();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(permissionsSpy.count(), 1);
    EXPECT_EQ(app->permissions().missing(), 1);
    EXPECT_EQ(app->writeError(), QStringLiteral("disk I/O error"));
    recorder.writeError.reset();
    app->refresh();
    EXPECT_EQ(app->writeError(), std::nullopt);
    EXPECT_EQ(error.count(), 2);
    EXPECT_EQ(login.count(), 0);
}

TEST_F(AppModelTest, FailedLoginItemChangeAlertsAndShowsTheRealState)
{
    model();
    bool registered = false;
    QStringList alerts;
    app->readLoginItem = [&] { return registered; };
    app->alert = [&](const QString& text) { alerts << text; };
    app->changeLoginItem = [](bool, QString* error) {
        *error = QStringLiteral("The autostart folder is not writable.");
        return false;
    };
    QSignalSpy login(app.get(), &AppModel::loginItemChanged);
    app->setStartsAtLogin(true);
    ASSERT_TRUE(login.wait()) << "the switch is told to spring back";
    EXPECT_FALSE(app->startsAtLogin());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("The autostart folder is not writable.")});
    EXPECT_EQ(login.count(), 1);

    app->changeLoginItem = [&](bool on, QString*) {
        registered = on;
        return true;
    };
    app->setStartsAtLogin(true);
    ASSERT_TRUE(login.wait());
    EXPECT_TRUE(app->startsAtLogin());
    EXPECT_EQ(alerts.size(), 1);
}

// The file is read and written on a worker: a slow one holds nothing on this thread, and what is
// read before the click is answered does not undo the click.
TEST_F(AppModelTest, LoginItemIsAskedOffThisThreadInTheOrderAsked)
{
    model();
    std::atomic<bool> registered = false;
    std::atomic<bool> release = false;
    std::atomic<std::thread::id> readOn{};
    app->readLoginItem = [&] {
        readOn = std::this_thread::get_id();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return registered.load();
    };
    app->changeLoginItem = [&](bool on, QString*) {
        registered = on;
        return true;
    };
    QSignalSpy login(app.get(), &AppModel::loginItemChanged);
    app->refresh(); // still reading when the switch is clicked
    app->setStartsAtLogin(true);
    EXPECT_FALSE(app->startsAtLogin()) << "nothing is waited for";
    release = true;
    ASSERT_TRUE(login.wait());
    EXPECT_TRUE(app->startsAtLogin());
    EXPECT_NE(readOn.load(), std::this_thread::get_id());
    QTest::qWait(20);
    EXPECT_EQ(login.count(), 1) << "the earlier read is not applied after the click's";
}

TEST_F(AppModelTest, DeniedBrowsersAreTheRefusedBrowserRowsOnly)
{
    using Status = AppModel::AppPermission::Status;
    model().setAppPermissions({
        appRow("firefox", "Firefox", "Websites in your activity", true, Status::granted),
        appRow("chromium", "Chromium", "Websites in your activity", true, Status::denied),
        appRow("org.gnome.Evolution", "Evolution", "Mail", false, Status::denied),
    });
    const auto denied = app->deniedBrowsers();
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].id, "chromium");
}

TEST_F(AppModelTest, DeveloperModeIsStoredAndReloadsTheWidgetsOnce)
{
    EXPECT_FALSE(model().developerMode());
    const int before = controller->reloads();
    app->setDeveloperMode(true);
    EXPECT_TRUE(app->developerMode());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("developerMode")), true);
    EXPECT_EQ(controller->reloads(), before + 1);
}

} // namespace
} // namespace tessellon::app::testing

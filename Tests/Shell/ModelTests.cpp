// SPDX-License-Identifier: MIT
#include "Platform/Applications.h"
#include "Platform/Defaults.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/AppPermissions.h"
#include "Tessellon/App/Permissions.h"
#include "Tessellon/App/PrivateApps.h"
#include "Tessellon/App/SharedAccessibility.h"
#include "Tessellon/App/StatusItem.h"
#include "Tessellon/App/Timers.h"
#include "Support/EventWait.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessellon::app {
namespace {

using tessellon::testing::TemporaryFolder;

struct PermissionCase {
    const char* name;
    PermissionFacts facts;
    Permissions expected;
    int missing;
};

class PermissionsTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionsTest, ReadAsWhatIsTrue)
{
    const auto& c = GetParam();
    const Permissions got = permissionsFrom(c.facts);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got.missing(), c.missing);
    for (const auto& [permission, has] : {std::pair{Permission::accessibility, got.accessibility},
             std::pair{Permission::inputMonitoring, got.inputMonitoring},
             std::pair{Permission::screenRecording, got.screenRecording}})
        EXPECT_EQ(permissionExplanation(permission, c.facts).isEmpty(), has);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermissionsTest,
    ::testing::Values(PermissionCase{"AllThere", {false, true, true, true, true}, {true, true, true}, 0},
        PermissionCase{"NothingWorks", {false, false, false, false, false}, {false, false, false}, 3},
        PermissionCase{"TitlesWithoutTheBus", {false, true, false, true, true}, {false, true, true}, 1},
        PermissionCase{"BusWithoutTitles", {false, false, true, true, true}, {false, true, true}, 1},
        PermissionCase{"NoKeyTap", {false, true, true, false, true}, {true, false, true}, 1},
        PermissionCase{"NoCapture", {false, true, true, true, false}, {true, true, false}, 1},
        PermissionCase{"WaylandHasNone", {true, true, true, true, true}, {false, false, false}, 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Permissions, WaylandSaysAnX11SessionIsNeeded)
{
    const PermissionFacts wayland{true, true, true, true, true};
    EXPECT_TRUE(permissionExplanation(Permission::inputMonitoring, wayland).contains(u"X11 session"));
    EXPECT_TRUE(isWaylandSession(QStringLiteral("wayland"), {}));
    EXPECT_TRUE(isWaylandSession(QStringLiteral("x11"), QStringLiteral("wayland-0")));
    EXPECT_FALSE(isWaylandSession(QStringLiteral("x11"), {}));
    EXPECT_FALSE(isWaylandSession({}, {}));
}

TEST(Permissions, TheCheckAsksNothingUnderWayland)
{
    PermissionCheck check;
    check.wayland = true;
    int asked = 0;
    check.titlesReadable = check.accessibilityBus = check.keyTapRuns = check.captureWorks = [&] { return ++asked, true; };
    EXPECT_EQ(check.read(), Permissions{});
    EXPECT_EQ(asked, 0);
    check.wayland = false;
    EXPECT_EQ(check.read(), (Permissions{true, true, true}));
}

platform::InstalledApp app(const char* id, const char* name)
{
    return {QString::fromLatin1(id), QString::fromUtf8(name), {}, {}, {}};
}

TEST(AppPermissions, OneRowPerInstalledBrowserSortedByName)
{
    const std::vector<platform::InstalledApp> installed{app("org.gnome.Calculator", "Calculator"),
        app("firefox-esr", "Firefox ESR"), app("chromium", "Chromium"), app("brave-browser", "brave")};
    AppPermissions::BrowserFacts facts;
    facts.accessibilityBus = true;
    facts.denied = {"chromium"};
    facts.read = {"firefox-esr"};
    const auto rows = AppPermissions::rows(installed, facts);
    ASSERT_EQ(rows.size(), 3u);
    // Capitals sort before small letters.
    EXPECT_EQ(rows[0].name, "Chromium");
    EXPECT_EQ(rows[1].name, "Firefox ESR");
    EXPECT_EQ(rows[2].name, "brave");
    EXPECT_EQ(rows[0].status, AppPermission::Status::denied);
    EXPECT_EQ(rows[1].status, AppPermission::Status::granted);
    EXPECT_EQ(rows[2].status, AppPermission::Status::unknown);
    for (const auto& row : rows) {
        EXPECT_EQ(row.usedFor, "Websites in your activity");
        EXPECT_TRUE(row.recordsWebsites);
    }
    EXPECT_TRUE(rows[0].hint.contains(u"--force-renderer-accessibility"));
    EXPECT_FALSE(rows[1].hint.contains(u"--force-renderer-accessibility"));
    ASSERT_EQ(AppPermissions::deniedBrowsers(rows).size(), 1u);
    EXPECT_EQ(AppPermissions::deniedBrowsers(rows)[0].id, "chromium");
}

TEST(AppPermissions, WithoutTheAccessibilityBusEveryBrowserRefuses)
{
    const auto rows = AppPermissions::rows({app("firefox", "Firefox")}, {false, {}, {"firefox"}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, AppPermission::Status::denied);
    EXPECT_TRUE(AppPermissions::rows({app("org.gnome.Calculator", "Calculator")}, {true, {}, {}}).empty());
}

TEST(AppPermissions, Listed)
{
    EXPECT_EQ(AppPermissions::listed({}), "");
    EXPECT_EQ(AppPermissions::listed({"a"}), "a");
    EXPECT_EQ(AppPermissions::listed({"a", "b"}), "a and b");
    EXPECT_EQ(AppPermissions::listed({"a", "b", "c"}), "a, b and c");
}

class PrivateAppsTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::Defaults> settings(const std::string& json) const
    {
        folder.write("settings.json", json);
        return std::make_unique<platform::Defaults>(QString::fromStdString((folder / "settings.json").string()));
    }
    TemporaryFolder folder;
};

TEST_F(PrivateAppsTest, AbsentOrMalformedGivesTheDefaults)
{
    for (const char* json : {R"({})", R"({"privateApps": 3})", R"({"privateApps": "org.keepassxc.KeePassXC"})",
             R"({"privateApps": ["signal-desktop", 4]})", R"({"privateApps": {"a": "b"}})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(PrivateApps::read(*settings(json)), PrivateApps::defaults());
    }
    EXPECT_TRUE(PrivateApps::defaults().contains(u"org.keepassxc.KeePassXC"));
    EXPECT_TRUE(PrivateApps::defaults().contains(u"org.signal.Signal"));
}

TEST_F(PrivateAppsTest, TheUsersListWinsEvenWhenEmpty)
{
    EXPECT_EQ(PrivateApps::read(*settings(R"({"privateApps": ["x", "y"]})")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(PrivateApps::read(*settings(R"({"privateApps": []})")).isEmpty());
}

// Counts the calls; elementAt() holds its caller until released, like a slow application.
class HoldingAccessibility final : public platform::Accessibility {
public:
    bool isSupported() override { return ++calls, true; }
    std::optional<platform::AccessibleElement> focusedElement() override { return ++calls, std::nullopt; }
    std::optional<bool> passwordFocused() override { return ++calls, std::nullopt; }
    std::optional<platform::AccessibleElement> elementAt(QPoint, qint64) override
    {
        ++calls;
        entered.set_value();
        released.get_future().wait();
        return std::nullopt;
    }
    QList<platform::AccessibleElement> outline(qint64, const OutlineLimits&, QString*) override { return ++calls, QList<platform::AccessibleElement>(); }
    std::optional<platform::BrowserWindow> browserWindow(qint64) override { return ++calls, std::nullopt; }
    bool perform(quint64, const QString&, QString*) override { return ++calls, false; }

    std::atomic<int> calls{0};
    std::promise<void> entered;
    std::promise<void> released;
};

// The one accessibility keeps calls apart itself; the permission check on the main thread must
// not wait behind a slow call of the recording's.
TEST(SharedAccessibility, EveryThreadReachesTheOneAccessibilityWithoutWaitingForTheOther)
{
    auto holding = std::make_shared<HoldingAccessibility>();
    SharedAccessibility mainThread(holding);
    std::thread worker([holding] {
        SharedAccessibility workerThread(holding);
        workerThread.elementAt(QPoint(1, 1), 1);
        for (int i = 0; i < 20; ++i)
            workerThread.browserWindow(1);
    });
    holding->entered.get_future().wait();
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(mainThread.isSupported());
        mainThread.focusedElement();
        // Not answered in time stays unknown, never "no password field".
        EXPECT_EQ(mainThread.passwordFocused(), std::nullopt);
    }
    EXPECT_EQ(holding->calls, 61); // the worker is still held inside its first call
    holding->released.set_value();
    worker.join();
    EXPECT_EQ(holding->calls, 81);
}

TEST(Timers, RepeatingAndOneShot)
{
    QObject owner;
    int repeats = 0;
    int once = 0;
    QTimer* repeating = onMain(&owner, std::chrono::milliseconds(20), true, [&] { ++repeats; });
    QTimer* single = onMain(&owner, std::chrono::milliseconds(20), false, [&] { ++once; });
    EXPECT_FALSE(repeating->isSingleShot());
    EXPECT_TRUE(single->isSingleShot());
    EXPECT_EQ(onMain(&owner, std::chrono::hours(1), true, [] {})->timerType(), Qt::CoarseTimer);
    QElapsedTimer clock;
    clock.start();
    while ((repeats < 3 || once < 1) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(repeats, 3);
    EXPECT_EQ(once, 1);
}

TEST(Timers, StoppedBeforeItFiresNeverRuns)
{
    int ran = 0;
    {
        QObject owner;
        onMain(&owner, std::chrono::milliseconds(1), false, [&] { ++ran; });
    }
    QTimer* stopped = nullptr;
    QObject owner;
    stopped = onMain(&owner, std::chrono::milliseconds(1), true, [&] { ++ran; });
    stopped->stop();
    tessellon::testing::runEventsFor(50);
    EXPECT_EQ(ran, 0);
}

TEST(StatusItem, FiveEntriesWithoutAWriteError)
{
    using Kind = StatusItem::Entry::Kind;
    const auto plain = StatusItem::entries(std::nullopt);
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[0], (StatusItem::Entry{Kind::open, QStringLiteral("Open Tessellon…"), true}));
    EXPECT_EQ(plain[1], (StatusItem::Entry{Kind::checkForUpdates, QStringLiteral("Check for Updates…"), true}));
    EXPECT_EQ(plain[2], (StatusItem::Entry{Kind::sendFeedback, QStringLiteral("Send Feedback…"), true}));
    EXPECT_EQ(plain[3].kind, Kind::separator);
    EXPECT_EQ(plain[4], (StatusItem::Entry{Kind::quit, QStringLiteral("Quit Tessellon"), true}));

    const auto failing = StatusItem::entries(QStringLiteral("disk I/O error"));
    ASSERT_EQ(failing.size(), 7u);
    EXPECT_EQ(failing[0], (StatusItem::Entry{Kind::writeFailure, QStringLiteral("⚠︎ Write failed: disk I/O error"), false}));
    EXPECT_EQ(failing[1].kind, Kind::separator);
}

TEST(StatusItem, TheMenuIsRebuiltBeforeItOpensAndItsItemsAct)
{
    StatusItem item;
    std::optional<QString> error;
    item.writeError = [&] { return error; };
    int opened = 0, updates = 0, feedback = 0, quits = 0;
    item.onOpen = [&] { ++opened; };
    item.onCheckForUpdates = [&] { ++updates; };
    item.onSendFeedback = [&] { ++feedback; };
    item.onQuit = [&] { ++quits; };
    error = QStringLiteral("database is locked");
    emit item.menu().aboutToShow();
    auto actions = item.menu().actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("⚠︎ Write failed: database is locked"));
    EXPECT_FALSE(actions[0]->isEnabled());
    actions[0]->trigger();
    for (int i : {2, 3, 4, 6})
        actions[i]->trigger();
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(std::tuple(opened, updates, feedback, quits), std::tuple(1, 1, 1, 1));

    error.reset();
    emit item.menu().aboutToShow();
    actions = item.menu().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Open Tessellon…"));
    EXPECT_FALSE(StatusItem::icon().isNull());
}

} // namespace
} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"

#include "IslandSpec/KeyCombo.h"
#include "Support/ControllerHostStub.h"
#include "Support/PicturesFolder.h"
#include "Support/ScreenReader.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

namespace tessellon::app::testing {
namespace {

TEST(GeneralStatus, WritesTheErrorTheCountOrThatNothingIsRecorded)
{
    struct Case {
        std::optional<QString> error;
        bool records;
        std::int64_t events;
        const char* expected;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::vector<Case> cases{
        {std::nullopt, true, 1, "Recording · 1 event this session"},
        {std::nullopt, true, 0, "Recording · 0 events this session"},
        {std::nullopt, true, 2, "Recording · 2 events this session"},
        {std::nullopt, true, 12345, "Recording · 12,345 events this session"},
        {std::nullopt, false, 7, "Not recording"},
        {QStringLiteral("database is locked"), true, 7, "Not saving: database is locked"},
        {QStringLiteral("database is locked"), false, 7, "Not saving: database is locked"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralSettings::statusText(c.error, c.records, c.events, english), QString::fromUtf8(c.expected));
}

TEST(LauncherClashText, NamesTheOwner)
{
    EXPECT_EQ(LauncherClash::text(QStringLiteral("GNOME"), QStringLiteral("Super+Space"), true),
              QStringLiteral("GNOME also uses Super+Space for one of its shortcuts. Record another one for Tessellon."));
    EXPECT_EQ(LauncherClash::text(QStringLiteral("Ulauncher"), QStringLiteral("Ctrl+Space"), false),
              QStringLiteral("Ulauncher also opens with Ctrl+Space. Record another shortcut, or change Ulauncher's."));
}

class GeneralPageTest : public MainWindowSetup {
protected:
    GeneralSettings& page()
    {
        if (!m_page) {
            m_page = std::make_unique<GeneralSettings>(model(), *controller);
            m_page->resize(869, 760);
            m_page->show();
        }
        return *m_page;
    }
    template <typename T>
    T* find(const QString& accessibleName)
    {
        for (T* widget : page().findChildren<T*>())
            if (widget->accessibleName() == accessibleName || widget->text() == accessibleName)
                return widget;
        return nullptr;
    }

private:
    std::unique_ptr<GeneralSettings> m_page;
};

TEST_F(GeneralPageTest, RecordingOffShowsTheNoticeAndTurnOnTurnsItBack)
{
    recorder.on = false;
    EXPECT_EQ(page().shownStatus(), QStringLiteral("Not recording"));
    EXPECT_TRUE(page().showsRecordingNotice());
    auto* notice = find<QAbstractButton>(QStringLiteral("Activity recording is off. The Activity page stays empty and Tessellon "
                                                         "can't find widget ideas in what you do. Widgets keep working."));
    ASSERT_NE(notice, nullptr);
    QTest::mouseClick(notice, Qt::LeftButton);
    EXPECT_TRUE(app->recordsActivity());
    EXPECT_TRUE(recorder.on);
    EXPECT_FALSE(page().showsRecordingNotice());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("Record activity"))->isChecked());
}

// The pointer and a screen reader's toggle (as AT-SPI reaches it) both change the settings.
TEST_F(GeneralPageTest, SwitchesDriveTheModel)
{
    bool registered = false;
    model().readLoginItem = [&] { return registered; };
    app->changeLoginItem = [&](bool on, QString*) {
        registered = on;
        return true;
    };
    auto* login = find<QAbstractButton>(QStringLiteral("Start at login"));
    auto* records = find<QAbstractButton>(QStringLiteral("Record activity"));
    ASSERT_TRUE(login && records);
    const std::pair<const char*, std::function<void(QAbstractButton*)>> ways[] = {
        {"pointer", [](QAbstractButton* toggle) { QTest::mouseClick(toggle, Qt::LeftButton); }},
        {"screen reader", [](QAbstractButton* toggle) { EXPECT_TRUE(tessellon::testing::toggleAsScreenReader(toggle)); }},
        {"screen reader again", [](QAbstractButton* toggle) { EXPECT_TRUE(tessellon::testing::toggleAsScreenReader(toggle)); }},
    };
    for (const auto& [way, change] : ways) {
        SCOPED_TRACE(way);
        const bool wasRegistered = registered;
        QSignalSpy told(app.get(), &AppModel::loginItemChanged);
        change(login);
        ASSERT_TRUE(told.wait());
        EXPECT_EQ(registered, !wasRegistered);
        EXPECT_EQ(login->isChecked(), !wasRegistered);
        const bool wasRecording = app->recordsActivity();
        change(records);
        EXPECT_EQ(app->recordsActivity(), !wasRecording);
        EXPECT_EQ(records->isChecked(), !wasRecording);
    }
}

TEST_F(GeneralPageTest, LoginSwitchSpringsBackWhenTheChangeFails)
{
    model().changeLoginItem = [](bool, QString* error) {
        *error = QStringLiteral("No autostart folder.");
        return false;
    };
    QStringList alerts;
    app->alert = [&](const QString& text) { alerts << text; };
    auto* login = find<QAbstractButton>(QStringLiteral("Start at login"));
    QSignalSpy told(app.get(), &AppModel::loginItemChanged);
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(told.wait());
    EXPECT_FALSE(login->isChecked());
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(GeneralPageTest, StatusFollowsTheWriteError)
{
    recorder.events = 3;
    EXPECT_EQ(page().shownStatus(), QStringLiteral("Recording · 3 events this session"));
    recorder.writeError = QStringLiteral("disk full");
    app->refresh();
    EXPECT_EQ(page().shownStatus(), QStringLiteral("Not saving: disk full"));
}

TEST_F(GeneralPageTest, StatusLineRefreshesOnlyWhileShown)
{
    EXPECT_TRUE(page().refreshesStatus());
    page().hide();
    EXPECT_FALSE(page().refreshesStatus());
    recorder.events = 41;
    page().show();
    EXPECT_EQ(page().shownStatus(), QStringLiteral("Recording · 41 events this session")) << "up to date when it comes back";
    EXPECT_TRUE(page().refreshesStatus());
}

// Every control the keyboard can reach is on the Tab chain (none only by a click), and each
// shortcut recorder and its remove button say which shortcut they are for.
TEST_F(GeneralPageTest, EveryStopIsOnTheTabChainAndEachRecorderNamesItsShortcut)
{
    for (const char* id : {widgets::WidgetController::launcherID, "switch.previous", "switch.next"})
        controller->setShortcut(spec::KeyCombo::parse("ctrl+opt+k"), id);
    page().setOtherShortcutsShown(true);
    settle(30);
    for (QWidget* widget : page().findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&page()))
            continue;
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus)
            << widget->metaObject()->className() << " "
            << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
    }
    QStringList recorders;
    QStringList removers;
    for (ShortcutButton* shortcut : page().findChildren<ShortcutButton*>()) {
        recorders << QAccessible::queryAccessibleInterface(shortcut->button())->text(QAccessible::Name);
        for (QAbstractButton* button : shortcut->findChildren<QAbstractButton*>())
            if (button != shortcut->button())
                removers << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    }
    EXPECT_EQ(recorders, (QStringList{QStringLiteral("Open Tessellon shortcut"), QStringLiteral("Previous widget shortcut"),
                             QStringLiteral("Next widget shortcut")}));
    EXPECT_EQ(removers, (QStringList{QStringLiteral("Remove the Open Tessellon shortcut"),
                            QStringLiteral("Remove the Previous widget shortcut"), QStringLiteral("Remove the Next widget shortcut")}));
}

TEST_F(GeneralPageTest, OtherShortcutsOpenBelowTheDisclosureRow)
{
    EXPECT_FALSE(page().otherShortcutsShown());
    auto* disclosure = find<QAbstractButton>(QStringLiteral("Other shortcuts"));
    ASSERT_NE(disclosure, nullptr);
    QTest::mouseClick(disclosure, Qt::LeftButton, {}, QPoint(disclosure->width() / 2, disclosure->height() / 2));
    EXPECT_TRUE(page().otherShortcutsShown());
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_FALSE(page().otherShortcutsShown());
}

TEST_F(GeneralPageTest, ClashWarningShowsWhileTheDesktopHoldsTheLauncherKeys)
{
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    tessellon::testing::ControllerHostStub appHost(*controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{"<Primary>space"}; };
    appHost.ulauncherHotkey = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(page().showsClash());
    ASSERT_TRUE(appHost.readDesktopKeys());
    controller->setShortcut(spec::KeyCombo::parse("ctrl+space"), widgets::WidgetController::launcherID);
    settle();
    ASSERT_TRUE(page().showsClash());
    auto* clash = page().findChild<LauncherClash*>();
    ASSERT_NE(clash, nullptr);
    EXPECT_EQ(clash->text(), QStringLiteral("Ubuntu also uses Ctrl+Space for one of its shortcuts. Record another one for Tessellon."));
    controller->setShortcut(spec::KeyCombo::parse("ctrl+alt+space"), widgets::WidgetController::launcherID);
    settle();
    EXPECT_FALSE(page().showsClash());
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

// Recording for the launcher the keys of another widget of ours warns, naming that widget and
// which of the two the keys now open; the two switching keys on the same keys warn once. Looked at
// in a picture.
TEST_F(GeneralPageTest, RecordingTheKeysOfAnotherOfOurShortcutsWarnsOfTheClash)
{
    userWidget("ai", R"({"id": "ai", "name": "Launcher", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "L"}}}}})");
    userWidget("clipboard", R"({"id": "clipboard", "name": "Clipboard", "shortcut": "ctrl+alt+v", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "C"}}}}})");
    runtime().reloadIfChanged(true);
    ASSERT_TRUE(controller->isOn("clipboard"));
    EXPECT_FALSE(page().showsClash());

    ShortcutButton* launcher = page().findChildren<ShortcutButton*>().value(0);
    ASSERT_NE(launcher, nullptr);
    QTest::mouseClick(launcher->button(), Qt::LeftButton);
    ASSERT_TRUE(launcher->recording());
    QTest::keyClick(launcher->button(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_FALSE(launcher->recording());
    EXPECT_EQ(launcher->label(), QStringLiteral("Ctrl+Alt+V"));
    ASSERT_TRUE(page().showsClash());
    auto clashes = page().findChildren<LauncherClash*>();
    ASSERT_EQ(clashes.size(), 1);
    EXPECT_EQ(clashes.front()->text(),
        QStringLiteral("Clipboard also has Ctrl+Alt+V, which now opens only Tessellon. Record another shortcut, or change Clipboard's."));

    page().setOtherShortcutsShown(true);
    controller->setShortcut(spec::KeyCombo::parse("cmd+right"), "switch.previous");
    settle();
    clashes = page().findChildren<LauncherClash*>();
    ASSERT_EQ(clashes.size(), 2) << "the switching keys' clash, once";
    EXPECT_EQ(clashes.back()->text(), QStringLiteral("Next widget also has Super+→, which now only switches to the previous widget. "
                                                     "Record another shortcut, or change Next widget's."));
    settle(50);
    page().grab().save(tessellon::testing::picturesFolder() + QStringLiteral("/general-own-shortcut-clash.png"));

    controller->setShortcut(spec::KeyCombo::parse("cmd+left"), "switch.previous");
    controller->setShortcut(spec::KeyCombo::parse("ctrl+alt+space"), widgets::WidgetController::launcherID);
    settle();
    EXPECT_FALSE(page().showsClash());
}

// The desktop's programs may take seconds: the page shows without them and names the clash when
// their answer comes. They run when the page is shown, not for every change of the shortcuts.
TEST_F(GeneralPageTest, ReadsTheDesktopsShortcutsWithoutWaitingForThem)
{
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    controller->setShortcut(spec::KeyCombo::parse("ctrl+space"), widgets::WidgetController::launcherID);
    tessellon::testing::ControllerHostStub appHost(*controller);
    auto answer = std::make_shared<QSemaphore>();
    auto reads = std::make_shared<std::atomic<int>>(0);
    appHost.desktopShortcuts = [answer, reads] {
        ++*reads;
        answer->tryAcquire(1, 10000);
        return std::vector<std::string>{"<Primary>space"};
    };
    appHost.ulauncherHotkey = [] { return std::optional<std::string>(); };

    QElapsedTimer clock;
    clock.start();
    page();
    settle(50);
    EXPECT_LT(clock.elapsed(), 2000) << "the page waited for the desktop's programs";
    EXPECT_FALSE(page().showsClash());
    EXPECT_TRUE(controller->readingDesktopShortcuts());

    answer->release();
    clock.restart();
    while (!page().showsClash() && clock.elapsed() < 5000)
        settle(10);
    EXPECT_TRUE(page().showsClash());
    EXPECT_EQ(reads->load(), 1);

    // Changes of the shortcuts are weighed against the last answer, without reading again.
    controller->setShortcut(spec::KeyCombo::parse("ctrl+alt+space"), widgets::WidgetController::launcherID);
    settle();
    EXPECT_FALSE(page().showsClash());
    controller->setShortcut(spec::KeyCombo::parse("ctrl+space"), widgets::WidgetController::launcherID);
    settle();
    EXPECT_TRUE(page().showsClash());
    EXPECT_EQ(reads->load(), 1);

    // Shown again, it asks again.
    page().hide();
    answer->release();
    page().show();
    clock.restart();
    while (controller->readingDesktopShortcuts() && clock.elapsed() < 5000)
        settle(10);
    EXPECT_EQ(reads->load(), 2);
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

using ShortcutButtonTest = MainWindowSetup;

TEST_F(ShortcutButtonTest, RecordsShowsAndRemoves)
{
    ShortcutButton button(*controller, "switch.next");
    button.show();
    EXPECT_EQ(button.label(), QStringLiteral("Super+→")) << "the built-in default of the switching entry";
    EXPECT_TRUE(button.showsRemove());

    QTest::mouseClick(button.button(), Qt::LeftButton);
    EXPECT_TRUE(button.recording());
    EXPECT_EQ(button.label(), QStringLiteral("Press keys…"));
    EXPECT_FALSE(button.showsRemove());
    ShortcutButton other(*controller, "ai");
    QTest::mouseClick(other.button(), Qt::LeftButton);
    EXPECT_FALSE(button.recording()) << "one recording at a time";
    QTest::mouseClick(other.button(), Qt::LeftButton);
    EXPECT_FALSE(other.recording());

    controller->setShortcut(spec::KeyCombo::parse("ctrl+shift+k"), "switch.next");
    settle();
    EXPECT_EQ(button.label(), QStringLiteral("Ctrl+Shift+K"));
    controller->setShortcut(std::nullopt, "switch.next");
    settle();
    EXPECT_EQ(button.label(), QStringLiteral("Record Shortcut"));
    EXPECT_FALSE(button.showsRemove());
}

} // namespace
} // namespace tessellon::app::testing

// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"
#include "Tessellon/App/MainWindow/PermissionRows.h"
#include "Tessellon/App/MainWindow/Sidebar.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Updates/FakeUpdater.h"
#include "Tessellon/App/Updates/UpdateModel.h"
#include "Tessellon/App/Updates/UpdatesSection.h"
#include "Support/ControllerHostStub.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>

namespace tessellon::app::testing {
namespace {

using Page = AppModel::Page;
using tessellon::testing::picturesFolder;

// Share of pixels that differ from the top-left one: something was drawn.
double ink(const QImage& image, const QRect& area)
{
    const QRgb background = image.pixel(area.topLeft());
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += image.pixel(x, y) != background;
    return double(differing) / double(area.width() * area.height());
}

class MainWindowTest : public MainWindowSetup {
protected:
    MainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<MainWindow>(model(), *controller, defaults);
        return *m_window;
    }
    QImage shoot(const QString& name)
    {
        settle();
        const QImage image = window().grab().toImage();
        image.save(picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }
    // A page whose figures come in from its loads: shot once it has taken the old page's place and
    // they are drawn in `area`, or after 20 s; a busy machine can take its time.
    QImage shootWhenDrawn(const QString& name, const QRect& area)
    {
        QElapsedTimer clock;
        clock.start();
        QImage image;
        do {
            settle(20);
            image = window().grab().toImage();
        } while ((window().view()->pendingPage() || ink(image, area) <= 0.02) && clock.elapsed() < 20000);
        image.save(picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, TitleSizeAndShortcuts)
{
    window().present();
    settle();
    // The window's shortcuts answer only once the X server has made it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Tessellon"));
    EXPECT_EQ(window().size(), QSize(1100, 760));
    EXPECT_TRUE(window().isVisible());
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(window().isVisible()) << "Ctrl+W closes the window";
    window().present();
    settle();
    EXPECT_TRUE(window().isVisible()) << "the same window comes back";
}

TEST_F(MainWindowTest, FrameIsKeptAcrossLaunches)
{
    window().present();
    settle();
    window().setGeometry(QRect(120, 90, 1000, 700));
    settle();
    window().close();
    m_window.reset();
    window().present();
    settle();
    EXPECT_EQ(window().size(), QSize(1000, 700));
}

TEST_F(MainWindowTest, AClickOutsideTheEditedFieldEndsTheEditing)
{
    window().present();
    settle();
    auto* field = new QLineEdit(window().view()->sidebar());
    field->setGeometry(10, 300, 150, 24);
    field->show();
    field->setFocus();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    settle();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_TRUE(field->hasFocus()) << "a click inside the field keeps it";
    QTest::mouseClick(window().view()->sidebar(), Qt::LeftButton, {}, QPoint(100, 500));
    EXPECT_FALSE(field->hasFocus());
}

// Every page and the sidebar's states, as PNGs to look at; the checks keep the obvious faults out.
TEST_F(MainWindowTest, Pictures)
{
    window().present();
    model().setPermissions(permissions(true, false, false));
    struct Shot {
        Page page;
        const char* name;
    };
    const QRect content(240, 0, 850, 760);
    app->setPage(Page::today);
    EXPECT_GT(ink(shootWhenDrawn(QStringLiteral("page-today"), content), content), 0.02) << "the Activity page is drawn";
    for (const Shot shot : {Shot{Page::trend, "trend"}, Shot{Page::hours, "hours"}, Shot{Page::apps, "apps"}, Shot{Page::sessions, "sessions"}}) {
        app->setPage(shot.page);
        EXPECT_GT(ink(shootWhenDrawn(QStringLiteral("page-") + QLatin1String(shot.name), content), content), 0.02)
            << shot.name << ": the detail page is drawn";
    }
    for (const Shot shot : {Shot{Page::widgets, "widgets"}, Shot{Page::island, "island"},
                            Shot{Page::agent, "agent"}, Shot{Page::privacy, "privacy"}, Shot{Page::draft, "draft"}}) {
        app->setPage(shot.page);
        const QImage image = shoot(QStringLiteral("page-") + QLatin1String(shot.name));
        EXPECT_EQ(image.size(), QSize(1100, 760) * image.devicePixelRatio());
        EXPECT_GT(ink(image, QRect(0, 0, 230, 760)), 0.01) << shot.name << ": the sidebar is drawn";
        EXPECT_EQ(ink(image, QRect(240, 0, 850, 760)), 0) << shot.name << ": no stand-in content";
    }

    app->setOpenIdeas(12);
    app->setPermissions(permissions(false, false, false));
    app->setUpdateReady(true);
    app->setDeveloperMode(true);
    app->setPage(Page::developer);
    shoot(QStringLiteral("sidebar-badges"));

    recorder.events = 12345;
    app->setPage(Page::general);
    const QImage general = shoot(QStringLiteral("general"));
    EXPECT_GT(ink(general, QRect(240, 0, 850, 760)), 0.02);
    auto* page = qobject_cast<GeneralSettings*>(window().view()->page());
    ASSERT_NE(page, nullptr);
    page->setOtherShortcutsShown(true);
    shoot(QStringLiteral("general-other-shortcuts"));

    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    tessellon::testing::ControllerHostStub appHost(*controller);
    appHost.desktopShortcuts = [] { return std::vector<std::string>{"<Super>space"}; };
    controller->setShortcut(spec::KeyCombo::parse("cmd+space"), widgets::WidgetController::launcherID);
    app->setRecordsActivity(false);
    recorder.writeError = QStringLiteral("database or disk is full");
    app->refresh();
    ASSERT_TRUE(appHost.readDesktopKeys());
    settle();
    shoot(QStringLiteral("general-clash-off-error"));
    ::unsetenv("XDG_CURRENT_DESKTOP");

    window().resize(900, 620);
    settle();
    const QImage small = shoot(QStringLiteral("general-smallest"));
    EXPECT_EQ(small.size(), QSize(900, 620) * small.devicePixelRatio());
}

// The General page with the real updates section at its foot, a ready update tagging the row.
TEST_F(MainWindowTest, GeneralPageWithTheUpdatesSection)
{
    auto owned = std::make_unique<FakeUpdater>();
    FakeUpdater* fake = owned.get();
    UpdateModel updates(defaults, QStringLiteral("0.1.0"), {{"0.1.0", "2026-12-01", {"The island grows out of the top edge"}}},
                        std::move(owned));
    updates.start();
    QObject::connect(&updates, &UpdateModel::phaseChanged, &model(),
                     [&] { app->setUpdateReady(updates.phase().kind == UpdatePhase::Kind::ready); });
    m_window = std::make_unique<MainWindow>(model(), *controller, defaults, [&] { return new UpdatesSection(updates); });
    app->setPage(Page::general);
    window().present();
    // A check running: the button is disabled and must still read as one.
    updates.checkForUpdates();
    shoot(QStringLiteral("general-updates-checking"));
    fake->find(QStringLiteral("0.2.0"), QStringLiteral("- Faster search"), UpdateStage::downloaded);
    EXPECT_TRUE(app->updateReady());
    auto* page = qobject_cast<GeneralSettings*>(window().view()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<UpdatesSection*>(), nullptr);
    shoot(QStringLiteral("general-updates"));
    m_window.reset();
}

TEST_F(MainWindowTest, DarkPalettePicture)
{
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    QApplication::setPalette(dark);
    model().setOpenIdeas(3);
    app->setPage(Page::general);
    window().present();
    const QImage image = shoot(QStringLiteral("general-dark"));
    QApplication::setPalette(light);
    EXPECT_LT(qGray(image.pixel(600, 700)), 80) << "the page follows the dark palette";
}

TEST_F(MainWindowTest, PermissionRowsPicture)
{
    using Status = AppModel::AppPermission::Status;
    auto missing = permissions(true, false, true);
    missing.inputMonitoringHint = QStringLiteral("The key listener isn't running: Tessellon needs an X11 session to see keys.");
    model().setPermissions(missing);
    app->setAppPermissions({
        appRow("chromium", "Chromium", "Websites in your activity", true, Status::denied,
               "Chromium shows its address only with accessibility on: start it with --force-renderer-accessibility."),
        appRow("firefox", "Firefox", "Websites in your activity and Tab Saver", true, Status::granted),
    });
    QWidget frame;
    frame.setFont(systemFont(13));
    auto* rows = new PermissionRows(*app, &frame);
    rows->move(32, 34);
    rows->resize(806, rows->heightForWidth(806) > 0 ? rows->heightForWidth(806) : rows->sizeHint().height());
    frame.resize(870, rows->height() + 68);
    frame.show();
    settle();
    EXPECT_EQ(rows->shown().size(), 5u);
    frame.grab().toImage().save(picturesFolder() + QStringLiteral("/permission-rows.png"));
}

} // namespace
} // namespace tessellon::app::testing

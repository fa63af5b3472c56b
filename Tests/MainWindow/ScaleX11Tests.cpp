// SPDX-License-Identifier: MIT
// The main window on a scaled 1920 by 1080 screen, the scale set as desktops set it (Xft.dpi) and
// as Qt's own variable sets it. The scale is read as the application starts, so each scale runs
// in a process of its own: this test starts the suite again per case.
#include "MainWindow/MainWindowSetup.h"
#include "PlatformX11/XSession.h"
#include "Support/ChildProcess.h"
#include "Support/EventWait.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tessellon::app::testing {
namespace {

using Page = AppModel::Page;

constexpr const char* childVariable = "TESSELLON_TEST_SCALE_CHILD";

class ScaledMainWindow : public MainWindowSetup {};

TEST_F(ScaledMainWindow, FitsTheScreenAndItsPagesScroll)
{
    if (const QByteArray expected = qgetenv(childVariable); !expected.isEmpty()) {
        // One case, in this process.
        const double factor = expected.toDouble();
        ASSERT_EQ(tessellon::testing::XSession::instance().unavailable(), "");
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NEAR(screen->devicePixelRatio(), factor, 0.01) << "the scale did not reach Qt";
        model().setPage(Page::general);
        MainWindow window(*app, *controller, defaults);
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Once framed, the frame counts too.
        tessellon::testing::waitForEvents([&] { return window.frameGeometry() != window.geometry(); }, 3000);
        settle(200);
        // The whole window, frame and all, on the screen, in the screen's own pixels.
        const QRect frame = window.frameGeometry();
        const QSizeF native = QSizeF(frame.size()) * factor;
        EXPECT_LE(native.width(), 1920 + 1) << frame.width() << "x" << frame.height();
        EXPECT_LE(native.height(), 1080 + 1) << frame.width() << "x" << frame.height() << ", inside " << window.width() << "x"
                                             << window.height() << ", smallest " << window.minimumSizeHint().height() << " "
                                             << window.view()->minimumHeight() << " " << window.minimumHeight() << ", work area "
                                             << screen->availableGeometry().height();
        // Where it goes is the window manager's choice; its frame fits the work area, foot and all.
        EXPECT_LE(frame.width(), screen->availableGeometry().width());
        EXPECT_LE(frame.height(), screen->availableGeometry().height());
        EXPECT_TRUE(screen->availableGeometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " reaches past the work area";
        EXPECT_LE(window.minimumSize().height() * factor, 1080);
        EXPECT_LE(window.minimumSize().width() * factor, 1920);
        // Less room than the page asks for: it scrolls to its foot.
        QAbstractScrollArea* scroller = nullptr;
        for (auto* area : window.view()->findChildren<QAbstractScrollArea*>())
            if (area->isVisible() && (!scroller || area->height() > scroller->height()))
                scroller = area;
        ASSERT_NE(scroller, nullptr);
        EXPECT_LE(scroller->mapTo(&window, QPoint(0, scroller->height())).y(), window.height());
        const QString name = QStringLiteral("main-window-scale-%1").arg(int(factor * 10));
        window.grab().save(tessellon::testing::picturesFolder() + u'/' + name + QStringLiteral(".png"));
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        settle(100);
        window.grab().save(tessellon::testing::picturesFolder() + u'/' + name + QStringLiteral("-scrolled.png"));
        return;
    }

    const struct {
        const char* variable;
        const char* value;
        const char* factor;
    } cases[] = {
        {"TESSELLON_TEST_XFT_DPI", "96", "1"},
        {"TESSELLON_TEST_XFT_DPI", "144", "1.5"},
        {"TESSELLON_TEST_XFT_DPI", "192", "2"},
        {"QT_SCALE_FACTOR", "1.5", "1.5"},
        {"QT_SCALE_FACTOR", "2", "2"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> environment{std::string(childVariable) + "=" + c.factor, std::string(c.variable) + "=" + c.value};
        if (std::string(c.variable) != "QT_SCALE_FACTOR")
            environment.push_back("QT_SCALE_FACTOR=1");
        const auto run = tessellon::testing::runProcess(
            {"/proc/self/exe", "--gtest_filter=ScaledMainWindow.FitsTheScreenAndItsPagesScroll", "--gtest_brief=1"}, "", environment);
        EXPECT_EQ(run.exitCode, 0) << c.variable << "=" << c.value << "\n" << run.out << run.err;
    }
}

} // namespace
} // namespace tessellon::app::testing

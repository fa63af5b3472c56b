// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "AccessibleWindow.h"
#include "XSession.h"

#include "Support/AccessibilityBus.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11WindowTracker.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::screen::Screen;

namespace {

#ifdef TESSELLON_ACCESSIBLE_WINDOW

// A Qt window with fields and a button, its accessibility on, read through AT-SPI.
TEST(ScreenOutlineOnX11, OutlinesAQtWindowAndClickingByIdPressesItsButton)
{
    // First: the process's D-Bus library keeps the session bus address it first read.
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";

    AccessibleWindow window;
    ASSERT_TRUE(window.ready());

    QTemporaryDir folder;
    ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    x11::X11Screens screens;
    x11::X11ScreenCapture capture;
    AtspiAccessibility accessibility;
    ASSERT_TRUE(waitFor([&] {
        const auto front = tracker.frontWindow();
        return front && front->pid == window.pid();
    }));
    Screen screen({tracker, screens, capture, nullptr, &accessibility, nullptr}, {});

    // The tree appears on the bus a little after the window shows.
    QString outline;
    ASSERT_TRUE(waitFor([&] {
        try {
            outline = screen.outline(400);
        } catch (const Screen::Failure&) {
        }
        return outline.contains(QStringLiteral("button \"Press me\""));
    }, std::chrono::seconds(10))) << outline.toStdString();
    RecordProperty("outline", outline.toStdString());
    const QStringList lines = outline.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" — Accessible test window"))) << lines.first().toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("e1 window \"Accessible test window\""))) << lines[1].toStdString();
    EXPECT_TRUE(outline.contains(QStringLiteral("text field \"Name\""))) << outline.toStdString();
    EXPECT_FALSE(outline.contains(QStringLiteral("secret-value"))) << outline.toStdString();

    const auto match = QRegularExpression(QStringLiteral("(e\\d+) button \"Press me\" @ \\d+,\\d+ \\d+×\\d+")).match(outline);
    ASSERT_TRUE(match.hasMatch()) << outline.toStdString();
    const QString id = match.captured(1);
    EXPECT_EQ(screen.click(id, std::nullopt), QStringLiteral("pressed ") + id);
    EXPECT_EQ(window.line(), "pressed");
}

#endif

} // namespace

// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/Fake/FakeScreens.h"
#include "Platform/X11/X11Screens.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

// Drives the fake the way the window system would change.
struct FakeScreensDriver {
    FakeScreens screens;
    const tessellon::platform::Display whole{QStringLiteral("edid-1"), QStringLiteral("screen"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), true};

    FakeScreensDriver() { screens.setDisplays({whole}); }
    static std::string skipReason() { return {}; }
    void movePointer(QPoint point) { screens.movePointer(point); }
    void reserveTop(int height)
    {
        tessellon::platform::Display reserved = whole;
        reserved.workArea.setTop(height);
        screens.setDisplays({reserved});
    }
};

struct X11ScreensDriver {
    std::unique_ptr<x11::X11Screens> owned;
    std::unique_ptr<TestWindows> windows;
    x11::X11Screens& screens;

    X11ScreensDriver()
        : owned(std::make_unique<x11::X11Screens>())
        , windows(std::make_unique<TestWindows>())
        , screens(*owned)
    {
    }
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xdotool");
    }
    void movePointer(QPoint point)
    {
        XSession::instance().run({"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())});
    }
    void reserveTop(int height) { windows->openTopPanel(height); }
};

template <typename Driver>
class ScreensContract : public DriverTest<Driver> {
protected:
};

using ScreensDrivers = ::testing::Types<FakeScreensDriver, X11ScreensDriver>;
TYPED_TEST_SUITE(ScreensContract, ScreensDrivers);

TYPED_TEST(ScreensContract, ReportsThePrimaryDisplayUnderThePointer)
{
    auto& screens = this->driver->screens;
    ASSERT_TRUE(screens.isSupported());
    const auto displays = screens.displays();
    ASSERT_FALSE(displays.isEmpty());
    EXPECT_FALSE(displays.first().identifier.isEmpty());
    EXPECT_EQ(displays.first().frame, QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(screens.primary());
    EXPECT_EQ(screens.primary()->identifier, displays.first().identifier);

    this->driver->movePointer(QPoint(700, 500));
    ASSERT_TRUE(waitFor([&] { return screens.pointerPosition() == QPoint(700, 500); }));
    ASSERT_TRUE(screens.displayUnderPointer());
    EXPECT_EQ(screens.displayUnderPointer()->identifier, displays.first().identifier);
}

TYPED_TEST(ScreensContract, TopPanelHeightFollowsTheWorkAreaWithAFloor)
{
    auto& screens = this->driver->screens;
    ASSERT_TRUE(screens.primary());
    // No panel: the floor keeps the island from getting no height at all.
    EXPECT_EQ(Screens::topPanelHeight(*screens.primary()), Screens::minimumTopPanelHeight);

    QSignalSpy changed(&screens, &Screens::changed);
    this->driver->reserveTop(44);
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty() && screens.primary()->workArea.top() == 44; }));
    EXPECT_EQ(Screens::topPanelHeight(*screens.primary()), 44);
}

TEST(X11Screens, SecondMonitorGetsItsOwnIdentifier)
{
    REQUIRE_X_SESSION("xrandr");
    x11::X11Screens screens;
    QSignalSpy changed(&screens, &Screens::changed);
    XSession::instance().run({"xrandr", "--setmonitor", "right", "960/254x1080/286+960+0", "none"});
    if (!waitFor([&] { return screens.displays().size() == 2 && !changed.isEmpty(); }, std::chrono::seconds(2)))
        GTEST_SKIP() << "this X server keeps no monitors beside its outputs";
    const auto displays = screens.displays();
    EXPECT_NE(displays[0].identifier, displays[1].identifier);
}

} // namespace

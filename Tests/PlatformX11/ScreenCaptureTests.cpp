// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/X11/X11ScreenCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <memory>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::PixelBuffer;

namespace {

constexpr std::uint32_t red = 0xd02020, blue = 0x2040e0, green = 0x20b040;

std::uint32_t rgbAt(const PixelBuffer& picture, int x, int y)
{
    const auto* p = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + std::size_t(x) * 4;
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Leaves the picture next to the test binary for a look.
void keep(const PixelBuffer& picture, const QString& name)
{
    QImage(picture.bytes.data(), picture.width, picture.height, picture.stride, QImage::Format_RGBA8888)
        .save(QDir::current().filePath(name + QStringLiteral(".png")));
}

struct FakeCaptureDriver {
    FakeScreenCapture capture;
    quint64 next = 1;
    static std::string skipReason() { return {}; }
    quint64 open(QRect frame, std::uint32_t rgb, bool own)
    {
        capture.open(next, frame, rgb, own);
        return next++;
    }
};

struct X11CaptureDriver {
    TestWindows windows;
    x11::X11ScreenCapture capture;
    static std::string skipReason() { return XSession::instance().unavailable(); }
    quint64 open(QRect frame, std::uint32_t rgb, bool own) { return windows.openSolid(frame, rgb, own); }
};

template <typename Driver>
class ScreenCaptureContract : public DriverTest<Driver> {
protected:
    void SetUp() override
    {
        DriverTest<Driver>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(this->driver->capture.isSupported());
    }
};

using Drivers = ::testing::Types<FakeCaptureDriver, X11CaptureDriver>;
TYPED_TEST_SUITE(ScreenCaptureContract, Drivers);

TYPED_TEST(ScreenCaptureContract, RegionShowsOrLeavesOutOurWindows)
{
    this->driver->open(QRect(100, 100, 200, 200), red, false);
    this->driver->open(QRect(150, 150, 100, 100), blue, true);
    auto& capture = this->driver->capture;

    const auto with = capture.captureRegion(QRect(100, 100, 200, 200), false);
    ASSERT_TRUE(with && with->isValid());
    EXPECT_EQ(with->width, 200);
    EXPECT_EQ(rgbAt(*with, 10, 10), red);
    EXPECT_EQ(rgbAt(*with, 100, 100), blue);

    const auto without = capture.captureRegion(QRect(100, 100, 200, 200), true);
    ASSERT_TRUE(without && without->isValid());
    keep(*without, QStringLiteral("capture-without-own"));
    EXPECT_EQ(rgbAt(*without, 10, 10), red);
    EXPECT_EQ(rgbAt(*without, 100, 100), red);

    // Clipped to the screen; nothing at all off it.
    const auto corner = capture.captureRegion(QRect(1900, 1070, 100, 100), false);
    ASSERT_TRUE(corner);
    EXPECT_EQ(QSize(corner->width, corner->height), QSize(20, 10));
    EXPECT_FALSE(capture.captureRegion(QRect(3000, 3000, 10, 10), false));
}

TYPED_TEST(ScreenCaptureContract, WindowIsPicturedAlsoWhereOthersCoverIt)
{
    const auto covered = this->driver->open(QRect(400, 300, 120, 80), red, false);
    this->driver->open(QRect(380, 280, 200, 150), green, false);
    const auto picture = this->driver->capture.captureWindow(covered);
    ASSERT_TRUE(picture && picture->isValid());
    EXPECT_EQ(QSize(picture->width, picture->height), QSize(120, 80));
    EXPECT_EQ(rgbAt(*picture, 60, 40), red);
    EXPECT_FALSE(this->driver->capture.captureWindow(0xdead00));
}

} // namespace

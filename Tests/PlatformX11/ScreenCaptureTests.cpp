// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/X11/X11ScreenCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::PixelBuffer;

namespace {

constexpr std::uint32_t red = 0xd02020, blue = 0x2040e0, green = 0x20b040;

std::uint32_t rgbAt(const PixelBuffer& picture, int x, int y)
{
    const auto* p = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + std::size_t(x) * 4;
    const int r = picture.format == tessellon::core::PixelFormat::bgrx8 ? 2 : 0;
    return std::uint32_t(p[r]) << 16 | std::uint32_t(p[1]) << 8 | p[2 - r];
}

// Leaves the picture next to the test binary for a look.
void keep(const PixelBuffer& picture, const QString& name)
{
    const auto rgba = picture.rgba();
    QImage(rgba.bytes.data(), rgba.width, rgba.height, rgba.stride, QImage::Format_RGBA8888)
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

using CaptureDrivers = ::testing::Types<FakeCaptureDriver, X11CaptureDriver>;
TYPED_TEST_SUITE(ScreenCaptureContract, CaptureDrivers);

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

// Shared-memory segments this process made that still exist: one goes once we and the server
// have both let go of it.
int segmentsOfOurs()
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key, id, size, creator;
        std::string perms;
        if (fields >> key >> id >> perms >> size >> creator && creator == ::getpid())
            ++count;
    }
    return count;
}

// Segments mapped into this process.
int segmentsMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line))
        count += line.find("/SYSV") != std::string::npos;
    return count;
}

class X11CaptureSegments : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        if (const auto reason = XSession::instance().unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
        // Both on the session's own server, which exists from here on.
        windows = std::make_unique<TestWindows>();
        capture = std::make_unique<x11::X11ScreenCapture>();
        ASSERT_TRUE(capture->isSupported());
    }

    // Large enough to travel through shared memory.
    const QRect region{600, 300, 200, 200};
    std::unique_ptr<TestWindows> windows;
    std::unique_ptr<x11::X11ScreenCapture> capture;
};

TEST_F(X11CaptureSegments, KeptPictureIsNeverOverwrittenAndOutlivesTheCapture)
{
    windows->openSolid(region, red, false);
    auto first = capture->captureRegion(region, false);
    ASSERT_TRUE(first && first->isValid());
    EXPECT_TRUE(first->bytes.isExternal()) << "the segment the server wrote into";
    EXPECT_EQ(rgbAt(*first, 100, 100), red);

    windows->openSolid(region, blue, false);
    const auto second = capture->captureRegion(region, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(rgbAt(*second, 100, 100), blue);
    EXPECT_EQ(rgbAt(*first, 100, 100), red);

    // A copy is its own; the picture stays readable after the capture is gone.
    const PixelBuffer copy = *first;
    EXPECT_FALSE(copy.bytes.isExternal());
    EXPECT_EQ(copy, *first);
    capture.reset();
    EXPECT_EQ(rgbAt(*first, 199, 199), red);
    first.reset();
}

TEST_F(X11CaptureSegments, CaptureIntoReusesThePicturesSegmentOnlyWhileNothingElseHoldsIt)
{
    windows->openSolid(region, green, false);
    PixelBuffer picture;
    ASSERT_TRUE(capture->captureRegionInto(region, false, picture));
    const auto* segment = picture.bytes.data();
    ASSERT_TRUE(capture->captureRegionInto(region, false, picture));
    EXPECT_EQ(picture.bytes.data(), segment);
    ASSERT_TRUE(capture->captureRegionInto(region.adjusted(0, 0, -10, -10), false, picture)) << "a smaller picture fits";
    EXPECT_EQ(picture.bytes.data(), segment);
    EXPECT_EQ(picture.width, 190);

    auto holder = picture.bytes.keeper();
    ASSERT_TRUE(capture->captureRegionInto(region, false, picture));
    EXPECT_NE(picture.bytes.data(), segment);
    EXPECT_EQ(rgbAt(picture, 100, 100), green);
}

TEST_F(X11CaptureSegments, PicturesDroppedOnOtherThreadsGiveTheirSegmentsBack)
{
    windows->openSolid(region, red, false);
    const int ours = segmentsOfOurs();
    const int mapped = segmentsMapped();
    std::vector<std::thread> droppers;
    for (int i = 0; i < 200; ++i) {
        auto picture = capture->captureRegion(region, false);
        ASSERT_TRUE(picture);
        droppers.emplace_back([kept = std::move(*picture)]() mutable { kept = PixelBuffer{}; });
        if (droppers.size() == 20) {
            for (auto& dropper : droppers)
                dropper.join();
            droppers.clear();
        }
    }
    // The next capture lets the server give up what was dropped beyond the few kept.
    ASSERT_TRUE(capture->captureRegion(region, false));
    EXPECT_LE(segmentsOfOurs() - ours, 2);
    EXPECT_LE(segmentsMapped() - mapped, 2);

    capture.reset();
    for (int wait = 0; wait < 100 && segmentsOfOurs() > ours; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(segmentsOfOurs(), ours);
    EXPECT_EQ(segmentsMapped(), mapped);
}

} // namespace

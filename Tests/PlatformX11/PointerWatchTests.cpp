// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/ClickCounter.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11Settings.h"

#include <gtest/gtest.h>
#include <xcb/xinput.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

TEST(ClickCounter, CountsPressesCloseInTimePlaceAndButton)
{
    struct Press {
        int button;
        std::int64_t time;
        QPoint at;
        int expected;
    };
    ClickCounter counter(400, 5);
    const Press presses[] = {
        {1, 1000, {10, 10}, 1},
        {1, 1300, {12, 14}, 2},  // within time and distance
        {1, 1700, {14, 18}, 3},  // each press measured from the previous one
        {1, 2101, {14, 18}, 1},  // too late
        {1, 2200, {20, 18}, 1},  // too far
        {3, 2300, {20, 18}, 1},  // another button starts over
        {1, 2400, {20, 18}, 1},
        {1, 2300, {20, 18}, 1},  // a clock going backwards never continues a series
    };
    for (const auto& p : presses)
        EXPECT_EQ(counter.press(p.button, p.time, p.at), p.expected) << p.time;
}

std::vector<std::uint8_t> settingsBlob(bool bigEndian)
{
    std::vector<std::uint8_t> blob;
    auto u8 = [&](std::uint32_t v) { blob.push_back(std::uint8_t(v)); };
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) {
            u8(v >> 8), u8(v);
        } else {
            u8(v), u8(v >> 8);
        }
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    auto name = [&](const std::string& n) {
        u16(std::uint32_t(n.size()));
        for (char c : n)
            u8(std::uint8_t(c));
        while (blob.size() % 4)
            u8(0);
        u32(0);
    };
    u8(bigEndian ? 1 : 0), u8(0), u8(0), u8(0);
    u32(7);
    u32(4);
    u8(1), u8(0), name("Net/ThemeName"), u32(5);
    for (char c : std::string("Adwai"))
        u8(std::uint8_t(c));
    while (blob.size() % 4)
        u8(0);
    u8(0), u8(0), name("Net/DoubleClickTime"), u32(250);
    u8(2), u8(0), name("Gtk/Color"), u32(0), u32(0);
    u8(0), u8(0), name("Net/DoubleClickDistance"), u32(std::uint32_t(-1));
    return blob;
}

TEST(XSettings, ReadsIntegersInEitherByteOrderAndStopsAtAFault)
{
    for (const bool big : {false, true}) {
        const auto values = x11::parseXSettingsIntegers(settingsBlob(big));
        EXPECT_EQ(values, (std::map<std::string, std::int32_t>{{"Net/DoubleClickTime", 250}, {"Net/DoubleClickDistance", -1}}))
            << big;
    }
    auto cut = settingsBlob(false);
    cut.resize(cut.size() - 30);
    EXPECT_EQ(x11::parseXSettingsIntegers(cut), (std::map<std::string, std::int32_t>{{"Net/DoubleClickTime", 250}}));
    EXPECT_TRUE(x11::parseXSettingsIntegers({1, 2, 3}).empty());
}

// Moves and clicks as a user (or xdotool) would.
struct FakePointerDriver {
    FakePointerWatch watch;
    qint64 clock = 1000;

    static std::string skipReason() { return {}; }
    void move(QPoint p) { watch.move(p); }
    void click(int button, int times)
    {
        for (int i = 0; i < times; ++i)
            watch.press(button, clock += 60);
    }
    void wheelDown() { watch.scroll(0, 1); }
};

struct X11PointerDriver {
    x11::X11PointerWatch watch;

    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xdotool");
    }
    // An absolute move of xdotool warps the pointer, which no device reports; the last step
    // comes through the XTest pointer as a user's move would.
    void move(QPoint p)
    {
        XSession::instance().run({"xdotool", "mousemove", std::to_string(p.x() - 1), std::to_string(p.y())});
        XSession::instance().run({"xdotool", "mousemove_relative", "1", "0"});
    }
    void click(int button, int times)
    {
        XSession::instance().run({"xdotool", "click", "--repeat", std::to_string(times), "--delay", "60", std::to_string(button)});
    }
    void wheelDown() { XSession::instance().run({"xdotool", "click", "5"}); }
};

template <typename Driver>
class PointerWatchContract : public DriverTest<Driver> {
protected:
    void SetUp() override
    {
        DriverTest<Driver>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(this->driver->watch.isSupported());
    }
    std::vector<PointerEvent> seen()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<PointerEvent> events;
};

using PointerDrivers = ::testing::Types<FakePointerDriver, X11PointerDriver>;
TYPED_TEST_SUITE(PointerWatchContract, PointerDrivers);

TYPED_TEST(PointerWatchContract, ReportsMovesClickCountsAndScrollsUntilStopped)
{
    ASSERT_TRUE(this->driver->watch.start([this](const PointerEvent& e) {
        std::lock_guard lock(this->mutex);
        this->events.push_back(e);
    }));
    this->driver->move(QPoint(300, 400));
    ASSERT_TRUE(waitFor([&] {
        const auto all = this->seen();
        return !all.empty() && all.back().position == QPoint(300, 400);
    }));
    EXPECT_EQ(this->seen().back().kind, PointerEvent::Kind::move);

    this->driver->click(1, 2);
    this->driver->wheelDown();
    ASSERT_TRUE(waitFor([&] { return !this->seen().empty() && this->seen().back().kind == PointerEvent::Kind::scroll; }));
    std::vector<int> counts;
    for (const auto& e : this->seen()) {
        if (e.kind == PointerEvent::Kind::press) {
            counts.push_back(e.clickCount);
            EXPECT_EQ(e.button, 1);
            EXPECT_EQ(e.position, QPoint(300, 400));
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(this->seen().back().scrollY, 1);

    this->driver->watch.stop();
    const auto before = this->seen().size();
    this->driver->move(QPoint(500, 500));
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(this->seen().size(), before);
}

// The watches of one connection ask the pointer's position once per event between them: each
// press, after a warp that no device reports, comes to both at the place it was made. Releases,
// which nobody needs, never reach the connection, so they wake nothing.
TEST(X11PointerWatch, WatchesOfOneConnectionSeeEachPressWhereItWasMade)
{
    if (const auto reason = X11PointerDriver::skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    auto connection = std::make_shared<x11::X11SharedConnection>();
    x11::X11PointerWatch first(connection), second(connection);
    std::atomic<int> releases{0};
    const auto releaseCounter = connection->addHandler([&releases](xcb_generic_event_t* event) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
            ++releases;
    });
    std::mutex mutex;
    std::vector<QPoint> presses[2];
    for (int index : {0, 1}) {
        ASSERT_TRUE((index == 0 ? first : second).start([&, index](const PointerEvent& event) {
            std::lock_guard lock(mutex);
            if (event.kind == PointerEvent::Kind::press)
                presses[index].push_back(event.position);
        }));
    }
    const std::vector<QPoint> places{{120, 130}, {640, 480}, {641, 480}, {120, 130}};
    // Each press is heard before the next warp: its position is asked after it comes.
    for (std::size_t heard = 1; heard <= places.size(); ++heard) {
        const auto& place = places[heard - 1];
        XSession::instance().run({"xdotool", "mousemove", std::to_string(place.x()), std::to_string(place.y()), "click", "1"});
        waitFor([&] {
            std::lock_guard lock(mutex);
            return presses[0].size() >= heard && presses[1].size() >= heard;
        });
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return presses[0].size() == places.size() && presses[1].size() == places.size();
    }));
    connection->removeHandler(releaseCounter);
    EXPECT_EQ(releases, 0);
    std::lock_guard lock(mutex);
    EXPECT_EQ(presses[0], places);
    EXPECT_EQ(presses[1], places);
}

} // namespace

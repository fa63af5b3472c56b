// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/X11/X11IdleTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

struct FakeIdleDriver {
    FakeIdleTime idle;
    static std::string skipReason() { return {}; }
    void touch() { idle.touch(); }
    void rest(std::chrono::milliseconds time) { idle.advanceIdle(time.count() / 1000.0); }
};

struct X11IdleDriver {
    x11::X11IdleTime idle;
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xdotool");
    }
    void touch() { XSession::instance().run({"xdotool", "mousemove_relative", "1", "1"}); }
    void rest(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }
};

template <typename Driver>
class IdleTimeContract : public DriverTest<Driver> {
protected:
};

using IdleDrivers = ::testing::Types<FakeIdleDriver, X11IdleDriver>;
TYPED_TEST_SUITE(IdleTimeContract, IdleDrivers);

TYPED_TEST(IdleTimeContract, GrowsWhileRestingAndRestartsOnInput)
{
    auto& idle = this->driver->idle;
    ASSERT_TRUE(idle.isSupported());
    this->driver->touch();
    this->driver->rest(std::chrono::milliseconds(700));
    const auto rested = idle.secondsSinceLastInput();
    ASSERT_TRUE(rested);
    EXPECT_GE(*rested, 0.6);
    EXPECT_LT(*rested, 5.0);
    this->driver->touch();
    ASSERT_TRUE(idle.secondsSinceLastInput());
    EXPECT_LT(*idle.secondsSinceLastInput(), *rested);
}

} // namespace

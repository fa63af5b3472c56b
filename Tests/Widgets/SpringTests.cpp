// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/Spring.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessellon::app;

namespace {

struct Trace {
    double peak = 0;        // the farthest point past the target, as a fraction of the distance
    double settleTime = -1; // first time after which it stays settled
};

Trace run(const Spring& spring, double from, double to, double dt = 1.0 / 120)
{
    Trace trace;
    SpringState state{from, 0};
    const double distance = to - from;
    for (double t = 0; t < 5; t += dt) {
        state = advance(spring, state, to, dt);
        trace.peak = std::max(trace.peak, (state.value - to) / distance);
        if (trace.settleTime < 0 && isSettled(state, to, 0.001 * std::abs(distance)))
            trace.settleTime = t + dt;
        if (!isSettled(state, to, 0.001 * std::abs(distance)))
            trace.settleTime = -1;
    }
    return trace;
}

} // namespace

TEST(Spring, DampingDecidesOvershootAndResponseDecidesPace)
{
    struct Case {
        Spring spring;
        double minPeak;
        double maxPeak;
        double maxSettle;
    };
    const Case cases[] = {
        {{0.25, 1.0}, 0, 1e-9, 0.4},    // the shrinking island: never past the target
        {{0.25, 0.68}, 0.03, 0.08, 0.5}, // the growing island: a slight overshoot
        {{1.0, 0.68}, 0.03, 0.08, 2.0},  // slowdown 4 stretches the same motion
        {{0.3, 0.75}, 0.01, 0.05, 0.6},  // the ring dots' spring
        {{0.25, 1.6}, 0, 1e-9, 1.5},     // over-damped: slower, still no overshoot
    };
    for (const Case& c : cases) {
        const Trace trace = run(c.spring, 0, 100);
        EXPECT_GE(trace.peak, c.minPeak) << c.spring.response << " " << c.spring.dampingFraction;
        EXPECT_LE(trace.peak, c.maxPeak) << c.spring.response << " " << c.spring.dampingFraction;
        EXPECT_GT(trace.settleTime, 0) << c.spring.response << " " << c.spring.dampingFraction;
        EXPECT_LE(trace.settleTime, c.maxSettle) << c.spring.response << " " << c.spring.dampingFraction;
    }
    // Four times the response takes four times as long to settle.
    EXPECT_NEAR(run({1.0, 0.68}, 0, 100).settleTime / run({0.25, 0.68}, 0, 100).settleTime, 4, 0.1);
}

TEST(Spring, ResultDoesNotDependOnFrameRate)
{
    for (const Spring spring : {Spring{0.25, 0.68}, Spring{0.25, 1.0}, Spring{0.4, 1.3}}) {
        SpringState coarse{0, 30};
        SpringState fine{0, 30};
        for (int i = 0; i < 6; ++i)
            coarse = advance(spring, coarse, 470, 1.0 / 30);
        for (int i = 0; i < 24; ++i)
            fine = advance(spring, fine, 470, 1.0 / 120);
        EXPECT_NEAR(coarse.value, fine.value, 1e-6);
        EXPECT_NEAR(coarse.velocity, fine.velocity, 1e-6);
    }
}

TEST(Spring, DegenerateInputsJumpOrStayFinite)
{
    struct Case {
        Spring spring;
        SpringState state;
        double seconds;
        double expected;
    };
    const Case cases[] = {
        {{0, 0.68}, {0, 0}, 0.016, 10},      // no response: at the target at once
        {{-1, 0.68}, {0, 0}, 0.016, 10},     // nonsense response likewise
        {{0.25, 0.68}, {0, 0}, NAN, 10},     // a clock glitch jumps rather than poisoning the value
        {{0.25, 0.68}, {NAN, 0}, 0.016, 10}, // a poisoned value recovers
        {{0.25, 0.68}, {3, 0}, 0, 3},        // no time passed: nothing moves
        {{0.25, 0.68}, {3, 0}, 1e9, 10},     // a very long pause lands on the target
    };
    for (const Case& c : cases) {
        const SpringState next = advance(c.spring, c.state, 10, c.seconds);
        EXPECT_TRUE(std::isfinite(next.value));
        EXPECT_NEAR(next.value, c.expected, 1e-6);
    }
}

TEST(SpringValue, StopsMovingOnceSettledAndKeepsSpeedWhenRetargeted)
{
    SpringValue width(185);
    EXPECT_FALSE(width.isMoving());
    width.animateTo(185, {0.25, 0.68});
    EXPECT_FALSE(width.isMoving()) << "a target it already holds starts no motion";

    width.animateTo(470, {0.25, 0.68});
    EXPECT_TRUE(width.isMoving());
    int frames = 0;
    while (width.step(1.0 / 60) && frames < 600)
        ++frames;
    EXPECT_LT(frames, 60);
    EXPECT_EQ(width.value(), 470);
    EXPECT_FALSE(width.isMoving());

    // Turning back mid-flight continues from the current place, without a jump.
    width.animateTo(185, {0.25, 1.0});
    width.step(0.05);
    const double midway = width.value();
    width.animateTo(470, {0.25, 0.68});
    EXPECT_EQ(width.value(), midway);
    EXPECT_TRUE(width.isMoving());
}

TEST(TimedValue, EasesInAndOutAndEndsOnTimeAtItsTarget)
{
    // The curve: slow at both ends, half way at half time, the ends held outside 0..1.
    EXPECT_EQ(easeInOut(-1), 0);
    EXPECT_EQ(easeInOut(2), 1);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-6);
    EXPECT_LT(easeInOut(0.1), 0.1);
    EXPECT_GT(easeInOut(0.9), 0.9);

    TimedValue height(2);
    height.animateTo(56, 0.3);
    EXPECT_TRUE(height.step(0.15));
    EXPECT_NEAR(height.value(), 29, 0.01);
    // A new target mid-way starts from where the value stands, without a jump.
    height.animateTo(10, 0.3);
    EXPECT_NEAR(height.value(), 29, 0.01);
    EXPECT_TRUE(height.step(0.2));
    EXPECT_FALSE(height.step(0.2)) << "done after its whole time, however the steps fall";
    EXPECT_EQ(height.value(), 10);

    // No time, or a target it holds, moves nothing.
    height.animateTo(20, 0);
    EXPECT_FALSE(height.isMoving());
    EXPECT_EQ(height.value(), 20);
    height.animateTo(20, 0.3);
    EXPECT_FALSE(height.isMoving());
}

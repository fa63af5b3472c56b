// SPDX-License-Identifier: MIT
#include "TessellonCore/ActivitySpan.h"

#include "ActivityFixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using tessellon::core::ActivitySpan;
using tessellon::core::deriveSpans;
using tessellon::core::Event;
using tessellon::core::JSONValue;
using tessellon::testing::activityEvent;

namespace {

using Kind = Event::Kind;

const std::optional<std::string> X = "com.x";
const std::optional<std::string> Y = "com.y";
const std::optional<std::string> noText;

Event idleStart(std::int64_t ts, JSONValue idleMs)
{
    return activityEvent(ts, Kind::idleStart, X, "W1", noText, {{"idle_ms", std::move(idleMs)}});
}

struct SpanCase {
    const char* name;
    std::vector<Event> events;
    std::int64_t until;
    std::vector<ActivitySpan> spans;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SpanCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeriveSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(DeriveSpans, FollowsTheContextInFront)
{
    EXPECT_EQ(deriveSpans(GetParam().events, GetParam().until), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeriveSpans,
    testing::Values(SpanCase{"NoEvents", {}, 9000, {}},
        SpanCase{"OnlySuspending",
            {activityEvent(1000, Kind::screenLock), activityEvent(2000, Kind::systemSleep), activityEvent(3000, Kind::recorderStop)},
            9000, {}},
        SpanCase{"WindowChangeCutsAndLastSpanRunsUntil",
            {activityEvent(1000, Kind::appActivate, X, "W1"), activityEvent(5000, Kind::windowFocus, X, "W2")}, 9000,
            {{1000, 5000, X, "W1", noText}, {5000, 9000, X, "W2", noText}}},
        SpanCase{"SameContextChangesNothing",
            {activityEvent(1000, Kind::appActivate, X, "W1"), activityEvent(2000, Kind::inputTyping, X, "W1")}, 9000,
            {{1000, 9000, X, "W1", noText}}},
        SpanCase{"AnyKindWithAnotherContextCuts",
            {activityEvent(1000, Kind::appActivate, X, "W1"), activityEvent(2000, Kind::recorderHeartbeat, Y, "W2")},
            3000, {{1000, 2000, X, "W1", noText}, {2000, 3000, Y, "W2", noText}}},
        SpanCase{"NothingInFrontIsNoSpan",
            {activityEvent(500, Kind::recorderStart), activityEvent(1000, Kind::appActivate, X, "W1"),
                activityEvent(2000, Kind::recorderHeartbeat), activityEvent(2500, Kind::idleStart), activityEvent(2600, Kind::idleEnd),
                activityEvent(4000, Kind::appActivate, Y, "W2")},
            5000, {{1000, 2000, X, "W1", noText}, {4000, 5000, Y, "W2", noText}}},
        SpanCase{"PrivateTimeRunsThroughEventsWithoutAnApplication",
            {activityEvent(1000, Kind::appActivate, X, "W1"), activityEvent(2000, Kind::privateActive),
                activityEvent(3000, Kind::recorderHeartbeat), activityEvent(3500, Kind::idleStart), activityEvent(3600, Kind::idleEnd),
                activityEvent(4000, Kind::appActivate, Y, "W2"), activityEvent(4500, Kind::recorderHeartbeat)},
            5000, {{1000, 2000, X, "W1", noText}, {2000, 3500, noText, noText, noText}, {3600, 4000, noText, noText, noText},
                      {4000, 4500, Y, "W2", noText}}},
        SpanCase{"NothingInFrontAfterAPrivateApplicationEndsItsTime",
            {activityEvent(1000, Kind::privateActive), activityEvent(2000, Kind::appActivate),
                activityEvent(3000, Kind::inputTyping), activityEvent(4000, Kind::appActivate, X, "W1")},
            5000, {{1000, 2000, noText, noText, noText}, {4000, 5000, X, "W1", noText}}},
        SpanCase{"ARestartEndsPrivateTime",
            {activityEvent(1000, Kind::privateActive), activityEvent(2000, Kind::recorderStart),
                activityEvent(3000, Kind::appActivate, X, "W1")},
            4000, {{1000, 1000, noText, noText, noText}, {3000, 4000, X, "W1", noText}}},
        SpanCase{"IdleCutsAtTheIdleStartAndSkipsUntilBack",
            {activityEvent(10000, Kind::appActivate, X, "W1"), idleStart(200000, 120000),
                activityEvent(250000, Kind::windowFocus, Y, "W2"), activityEvent(300000, Kind::idleEnd, X, "W1")},
            400000, {{10000, 80000, X, "W1", noText}, {300000, 400000, X, "W1", noText}}},
        SpanCase{"IdleReachingBeforeTheSpanLeavesZeroLength",
            {activityEvent(100000, Kind::appActivate, X, "W1"), idleStart(300000, 500000)}, 400000,
            {{100000, 100000, X, "W1", noText}}},
        SpanCase{"IdleWithoutANumberCutsAtItsOwnTime",
            {activityEvent(1000, Kind::appActivate, X, "W1"), idleStart(5000, "60000")}, 9000,
            {{1000, 5000, X, "W1", noText}}},
        SpanCase{"IdleTruncatesFractions",
            {activityEvent(1000, Kind::appActivate, X, "W1"), idleStart(5000, 999.9)}, 9000,
            {{1000, 4001, X, "W1", noText}}},
        SpanCase{"IdleBeyondTheIntegerRangeIsIgnored",
            {activityEvent(1000, Kind::appActivate, X, "W1"), idleStart(5000, 1e300)}, 9000,
            {{1000, 5000, X, "W1", noText}}},
        SpanCase{"LockedUntilUnlock",
            {activityEvent(1000, Kind::appActivate, X, "W1"), activityEvent(4000, Kind::screenLock),
                activityEvent(5000, Kind::windowFocus, Y, "W2"), activityEvent(8000, Kind::screenUnlock, Y, "W2")},
            9000, {{1000, 4000, X, "W1", noText}, {8000, 9000, Y, "W2", noText}}},
        SpanCase{"LateAddressWithinASecondJoinsTheSpan",
            {activityEvent(1000, Kind::appActivate, X), activityEvent(1999, Kind::browserURL, X, "W", "https://u")}, 3000,
            {{1000, 3000, X, "W", "https://u"}}},
        SpanCase{"AddressAfterASecondCuts",
            {activityEvent(1000, Kind::appActivate, X), activityEvent(2000, Kind::browserURL, X, "W", "https://u")}, 3000,
            {{1000, 2000, X, noText, noText}, {2000, 3000, X, "W", "https://u"}}},
        SpanCase{"AddressOfAnotherApplicationCuts",
            {activityEvent(1000, Kind::appActivate, X), activityEvent(1500, Kind::browserURL, Y, "W", "https://u")}, 3000,
            {{1000, 1500, X, noText, noText}, {1500, 3000, Y, "W", "https://u"}}},
        SpanCase{"RestartEndsTheOpenSpanAtThePreviousEvent",
            {activityEvent(10000, Kind::appActivate, X, "W1"), activityEvent(30000, Kind::recorderHeartbeat, X, "W1"),
                activityEvent(50000, Kind::recorderStart, X, "W1")},
            60000, {{10000, 30000, X, "W1", noText}, {50000, 60000, X, "W1", noText}}},
        SpanCase{"StartAsFirstEventOnlyOpens", {activityEvent(50000, Kind::recorderStart, X, "W1")}, 60000,
            {{50000, 60000, X, "W1", noText}}},
        SpanCase{"UntilBeforeTheLastStart", {activityEvent(5000, Kind::appActivate, X, "W1")}, 1000,
            {{5000, 5000, X, "W1", noText}}},
        SpanCase{"SameMillisecondGivesZeroLength",
            {activityEvent(1000, Kind::windowFocus, X, "W1"), activityEvent(1000, Kind::windowFocus, X, "W2")}, 2000,
            {{1000, 1000, X, "W1", noText}, {1000, 2000, X, "W2", noText}}}),
    [](const testing::TestParamInfo<SpanCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

// SPDX-License-Identifier: MIT
#include "TessellonCore/InputBursts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using tessellon::core::InputBursts;
using Typing = InputBursts::Typing;
using Scroll = InputBursts::Scroll;

namespace {

enum class Op { Key, Delete, Scroll, Expire, FinishAll };

struct Step {
    Op op;
    std::int64_t at = 0;
    std::int64_t dy = 0;
};

struct BurstCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<InputBursts::Burst> closed; // everything the steps returned, in order
    bool openAfter;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BurstCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputBurstsTest : public testing::TestWithParam<BurstCase> {};

TEST_P(InputBurstsTest, ClosesBurstsAfterTheGap)
{
    InputBursts bursts(2000);
    std::vector<InputBursts::Burst> closed;
    for (const Step& step : GetParam().steps) {
        std::vector<InputBursts::Burst> result;
        switch (step.op) {
        case Op::Key: result = bursts.key(step.at, false); break;
        case Op::Delete: result = bursts.key(step.at, true); break;
        case Op::Scroll: result = bursts.scroll(step.at, step.dy); break;
        case Op::Expire: result = bursts.expire(step.at); break;
        case Op::FinishAll: result = bursts.finishAll(); break;
        }
        closed.insert(closed.end(), result.begin(), result.end());
    }
    EXPECT_EQ(closed, GetParam().closed);
    EXPECT_EQ(bursts.isOpen(), GetParam().openAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputBurstsTest,
    testing::Values(
        // The silence before 3000 is exactly the gap, so the burst stays open.
        BurstCase{"GapOfExactlyTwoSecondsKeepsTheBurst",
            {{Op::Key, 0}, {Op::Key, 1000}, {Op::Key, 3000}, {Op::Key, 5001}},
            {Typing{0, 3000, 3, 0}}, true},
        BurstCase{"ExpireAtTheGapKeepsAndOneLaterCloses",
            {{Op::Key, 0}, {Op::Expire, 2000}, {Op::Expire, 2001}}, {Typing{0, 0, 1, 0}}, false},
        BurstCase{"EarlierTimeClosesNothing", {{Op::Key, 5000}, {Op::Expire, 1000}}, {}, true},
        BurstCase{"DeletionCountsAsKeystrokeAndDeletion",
            {{Op::Key, 0}, {Op::Delete, 100}, {Op::Delete, 200}, {Op::FinishAll}}, {Typing{0, 200, 3, 2}}, false},
        BurstCase{"BurstOpenedByDeletion", {{Op::Delete, 7}, {Op::Expire, 3000}}, {Typing{7, 7, 1, 1}}, false},
        BurstCase{"ScrollStepsAddUp",
            {{Op::Scroll, 0, 3}, {Op::Scroll, 500, -1}, {Op::Scroll, 2500, 2}, {Op::Expire, 4501}},
            {Scroll{0, 2500, 4}}, false},
        BurstCase{"TypingBeforeScrollingWhenBothExpire",
            {{Op::Scroll, 0, 1}, {Op::Key, 100}, {Op::Expire, 9000}}, {Typing{100, 100, 1, 0}, Scroll{0, 0, 1}}, false},
        BurstCase{"KeyClosesAStaleScrollButNotItself",
            {{Op::Scroll, 0, 5}, {Op::Key, 2001}}, {Scroll{0, 0, 5}}, true},
        BurstCase{"FinishAllClosesWhateverItsAge",
            {{Op::Key, 0}, {Op::Scroll, 10, -4}, {Op::FinishAll}}, {Typing{0, 0, 1, 0}, Scroll{10, 10, -4}}, false},
        BurstCase{"FinishAllWithNothingOpen", {{Op::FinishAll}}, {}, false}),
    [](const testing::TestParamInfo<BurstCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

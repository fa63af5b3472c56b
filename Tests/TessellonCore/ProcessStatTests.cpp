// SPDX-License-Identifier: MIT
#include "TessellonCore/ProcessStat.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using tessellon::core::parseProcessStat;
using tessellon::core::readProcessStat;

namespace {

// The line's tail after the name, from the state to the end of a current kernel's fields.
std::string tail(const std::string& state = "S")
{
    return " " + state
        + " 100 200 300 34817 -1 4194560 1 2 3 4 11 12 13 14 20 0 1 0 987654 1000 50 18446744073709551615 1 2 "
          "140730000000000 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0 5 6 7 140730000001000 140730000002000 8 9 0\n";
}

TEST(ProcessStat, ReadsTheFieldsAfterAnyName)
{
    const char* names[] = {"bash", "a) (b", "two words", ")", "((", "", "tab\there"};
    for (const char* name : names) {
        const auto stat = parseProcessStat("4242 (" + std::string(name) + ")" + tail());
        ASSERT_TRUE(stat) << name;
        EXPECT_EQ(stat->pid, 4242);
        EXPECT_EQ(stat->name, name);
        EXPECT_EQ(stat->state, 'S');
        EXPECT_EQ(stat->parent, 100);
        EXPECT_EQ(stat->group, 200);
        EXPECT_EQ(stat->session, 300);
        EXPECT_EQ(stat->terminal, 34817);
        EXPECT_EQ(stat->userTicks, 11u);
        EXPECT_EQ(stat->childSystemTicks, 14u);
        EXPECT_EQ(stat->startTime, 987654u);
        EXPECT_EQ(stat->stackStart, 140730000000000u);
        EXPECT_EQ(stat->argumentsStart, 140730000001000u);
        EXPECT_EQ(stat->argumentsEnd, 140730000002000u);
    }
    // An older kernel's shorter line: the start time is there, what exec makes anew is not.
    const auto short_ = parseProcessStat("7 (init) R 1 1 1 0 -1 0 0 0 0 0 1 2 3 4 20 0 1 0 55 1000 50");
    ASSERT_TRUE(short_);
    EXPECT_EQ(short_->startTime, 55u);
    EXPECT_EQ(short_->argumentsStart, 0u);
    const char* broken[] = {"", "4242", "4242 (bash", "4242 bash) S 1", "x (bash)" /* no fields */, "4242 (bash) S 1 2 3",
        "4242 (bash) SS 1 2 3 4 -1 0 0 0 0 0 1 2 3 4 20 0 1 0 55", "(bash) S 1 2 3 4 -1 0 0 0 0 0 1 2 3 4 20 0 1 0 55"};
    for (const char* line : broken)
        EXPECT_FALSE(parseProcessStat(line)) << line;
}

TEST(ProcessStat, ReadsALiveProcess)
{
    const auto self = readProcessStat(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->pid, ::getpid());
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_GT(self->startTime, 0u);
    EXPECT_NE(self->argumentsStart, 0u) << "a process of one's own shows where its command line lies";
    EXPECT_EQ(tessellon::core::processImage(*self), tessellon::core::processImage(*readProcessStat(::getpid())));
    EXPECT_FALSE(readProcessStat(0));
    EXPECT_FALSE(readProcessStat(-1));
}

} // namespace

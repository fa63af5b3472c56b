// SPDX-License-Identifier: MIT
// The randomised tests' seed: TESSELLON_SEED repeats a run only when it holds a seed; anything else
// gives a fresh seed and says so, since reading it as 0 would replay a run that never failed.
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Sets TESSELLON_SEED (or unsets it) for one case, and puts back what the run was given.
class SeedVariable {
public:
    explicit SeedVariable(const char* value)
    {
        if (const char* given = std::getenv("TESSELLON_SEED"))
            m_given = given;
        if (value)
            ::setenv("TESSELLON_SEED", value, 1);
        else
            ::unsetenv("TESSELLON_SEED");
    }
    ~SeedVariable()
    {
        if (m_given)
            ::setenv("TESSELLON_SEED", m_given->c_str(), 1);
        else
            ::unsetenv("TESSELLON_SEED");
    }
    SeedVariable(const SeedVariable&) = delete;
    SeedVariable& operator=(const SeedVariable&) = delete;

private:
    std::optional<std::string> m_given;
};

TEST(TestSeed, ASeedInTheVariableIsTheRunsSeed)
{
    const struct {
        const char* value;
        unsigned seed;
    } cases[] = {{"0", 0}, {"1106", 1106}, {"4294967295", 4294967295u}, {"007", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const SeedVariable variable(c.value);
        std::ostringstream notes;
        EXPECT_EQ(tessellon::test::seedForThisRun(notes), c.seed);
        EXPECT_EQ(notes.str(), "");
    }
}

TEST(TestSeed, AVariableThatHoldsNoSeedGivesAFreshOneAndSaysSo)
{
    // strtoul would have read most of these as a seed: 0, a wrapped -1, the 12 of "12x".
    const char* const values[] = {"", "abc", "-1", "+5", "12x", " 12", "12 ", "0x10", "1e3", "4294967296",
        "99999999999999999999999"};
    for (const char* value : values) {
        SCOPED_TRACE(std::string("TESSELLON_SEED=\"") + value + "\"");
        const SeedVariable variable(value);
        std::ostringstream notes;
        const unsigned seed = tessellon::test::seedForThisRun(notes);
        EXPECT_NE(notes.str().find(std::string("TESSELLON_SEED=\"") + value + "\" is not a seed"), std::string::npos)
            << notes.str();
        EXPECT_NE(notes.str().find("drew seed " + std::to_string(seed) + " instead"), std::string::npos) << notes.str();
    }
}

TEST(TestSeed, WithoutTheVariableEachRunDrawsItsOwn)
{
    const SeedVariable variable(nullptr);
    std::ostringstream notes;
    // Four draws all alike would be a generator stuck on one value, not chance.
    const unsigned first = tessellon::test::seedForThisRun(notes);
    int same = 0;
    for (int draw = 0; draw < 3; ++draw)
        same += tessellon::test::seedForThisRun(notes) == first ? 1 : 0;
    EXPECT_LT(same, 3);
    EXPECT_EQ(notes.str(), "");
}

TEST(TestSeed, TheTraceNamesTheSeedAndHowToRepeatIt)
{
    EXPECT_EQ(tessellon::test::seedTrace(1106), "seed 1106 (TESSELLON_SEED=1106 repeats it)");
}

} // namespace

// SPDX-License-Identifier: MIT
// Libraries opened on first use: a function found, and what is said when the library or the
// function is missing.
#include "TessellonCore/LazyLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tessellon::core::LazyLibrary;

struct LazyCase {
    const char* name;
    const char* soname;
    const char* function;
    const char* missing; // part of the failure's message; null when the function is found
};

class LazyLibraryCases : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyLibraryCases, FindsTheFunctionOrSaysWhatIsMissing)
{
    const auto& c = GetParam();
    const LazyLibrary library(c.soname);
    // Asked twice: the second answer comes from the library opened (or not) the first time.
    for (int round = 0; round < 2; ++round) {
        if (!c.missing) {
            using Version = const char* (*)();
            const auto version = library.function<Version>(c.function);
            ASSERT_NE(version, nullptr);
            EXPECT_NE(std::string(version()), "");
            continue;
        }
        try {
            library.symbol(c.function);
            ADD_FAILURE() << "found " << c.function;
        } catch (const LazyLibrary::Missing& error) {
            EXPECT_NE(std::string(error.what()).find(c.missing), std::string::npos) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LazyLibrary, LazyLibraryCases,
    ::testing::Values(LazyCase{"Found", "libz.so.1", "zlibVersion", nullptr},
        LazyCase{"FunctionMissing", "libz.so.1", "tessellonNoSuchFunction", "libz.so.1 has no tessellonNoSuchFunction"},
        LazyCase{"LibraryMissing", "libtessellon-nowhere.so.0", "zlibVersion", "libtessellon-nowhere.so.0"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace

// SPDX-License-Identifier: MIT
#include "Invariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class Replay : public ::testing::TestWithParam<tessellon::fuzz::Target> {};

// Every seed and every input a fuzzer once broke goes through the same check as under the fuzzer.
TEST_P(Replay, EveryCorpusFileKeepsTheInvariants)
{
    const fs::path folder = fs::path(TESSELLON_FUZZ_CORPUS) / GetParam().name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<std::string> failure;
        try {
            failure = GetParam().check(bytes);
        } catch (const std::exception& error) {
            failure = std::string("escaped exception: ") + error.what();
        }
        EXPECT_EQ(failure, std::nullopt) << file.filename();
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(tessellon::fuzz::targets()),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace

// SPDX-License-Identifier: MIT
#include "ToolServerInvariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// Every seed and every input a fuzzer once broke goes through the tool server's line loop.
TEST(FuzzToolServer, EveryCorpusFileKeepsTheInvariants)
{
    const fs::path folder = fs::path(TESSELLON_FUZZ_CORPUS) / "toolserver";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(tessellon::fuzz::checkToolServer(bytes), std::nullopt) << file.filename();
    }
}

// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Script results and watch values arrive through the event loop; the island model and view are GUI objects.
// Each run keeps its widget storage in a data folder of its own, so that tests run side by side
// (one process each) never share a timer's or a clipboard's files.
int main(int argc, char** argv)
{
    const char* base = std::getenv("XDG_DATA_HOME");
    std::string pattern = (std::filesystem::path(base ? base : "/tmp") / "run-XXXXXX").string();
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    const char* own = ::mkdtemp(pattern.data());
    if (own)
        ::setenv("XDG_DATA_HOME", own, 1);

    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = tessellon::testing::runAllTests();
    }
    if (own) {
        std::error_code ignored;
        std::filesystem::remove_all(own, ignored);
    }
    return result;
}

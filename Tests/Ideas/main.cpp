// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The views need a widget application, and connections deliver to the thread that built them, so
// the tests process its events while they wait. Each run gets its own data folder.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

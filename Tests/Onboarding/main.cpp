// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The views need a widget application; each run gets its own data folder, emptied with it.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

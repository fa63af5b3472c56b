// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The picker's windows need a GUI application on the test's own X server, which starts first;
// each run gets its own data folder (the user's widgets), emptied with it.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    // Before anything of Qt, the server first, so the application connects to it; listing the
    // cases (ctest does it before each run) needs none.
    if (!GTEST_FLAG_GET(list_tests))
        tessellon::testing::XSession::instance();
    return tessellon::testing::runAllTests();
}

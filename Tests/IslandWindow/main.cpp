// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The island's windows need a GUI application on the test's own X server, which starts first.
int main(int argc, char** argv)
{
    // Each test runs in a process of its own, beside others of the suite: its widgets' storage
    // (App Notes' files among them) is its own, so one test never reads or removes another's.
    const tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

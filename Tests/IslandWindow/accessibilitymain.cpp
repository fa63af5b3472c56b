// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"
#include "Support/AccessibilityBus.h"
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The island read by a screen reader: a private X server, and Qt's accessibility on over a session
// and accessibility bus of the test's own (started before Qt: it joins only a running one).
int main(int argc, char** argv)
{
    const tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        if (tessellon::testing::usePrivateAccessibilityBus())
            tessellon::testing::accessibilityBusAddress();
        tessellon::testing::XSession::instance();
    }
    return tessellon::testing::runAllTests();
}

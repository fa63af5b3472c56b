// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"
#include "Support/AccessibilityBus.h"
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// The desktop is the test's own: a private X server, and GSettings in a key file of a private
// configuration folder (this machine has no GNOME), both set before anything reads them.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder config;
    std::filesystem::create_directories(config / "glib-2.0/settings");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    // A suite that checks what screen readers are told runs with Qt's accessibility on, over a
    // session and accessibility bus of its own (started here: Qt joins only a running one, and
    // only through the session bus, never through AT_SPI_BUS_ADDRESS).
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") && !GTEST_FLAG_GET(list_tests)
        && tessellon::testing::usePrivateAccessibilityBus())
        tessellon::testing::accessibilityBusAddress();
    // Before anything of Qt, the server first, so the application connects to it; listing the
    // cases (ctest does it before each run) needs none.
    if (!GTEST_FLAG_GET(list_tests))
        tessellon::testing::XSession::instance();
    return tessellon::testing::runAllTests();
}

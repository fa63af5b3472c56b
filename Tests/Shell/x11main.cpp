// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

// The windows need a widget application on the test's own X server, which starts first.
int main(int argc, char** argv)
{
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        auto* application = new QApplication(count, arguments);
        QApplication::setQuitOnLastWindowClosed(false);
        return application;
    });
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

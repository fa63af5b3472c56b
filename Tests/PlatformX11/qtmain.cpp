// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"
#include "XSession.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Qt's own connection is under test: a GUI application on the test's own X server, which starts first.
int main(int argc, char** argv)
{
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QGuiApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

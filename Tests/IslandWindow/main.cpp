// SPDX-License-Identifier: MIT
#include "PlatformX11/XSession.h"

#include <QApplication>

#include <gtest/gtest.h>

// The island's windows need a GUI application on the test's own X server, which starts first.
int main(int argc, char** argv)
{
    tessellon::testing::setApplicationFactory([](int& count, char** arguments) -> QCoreApplication* {
        return new QApplication(count, arguments);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

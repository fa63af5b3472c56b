// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

// Results of background work and of agent connections arrive through the event loop, and the
// folder dialog needs a widget application.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

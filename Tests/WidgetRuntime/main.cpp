// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Script results, queued actions and timers arrive through the event loop; the island model is a GUI object.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

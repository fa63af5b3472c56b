// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

// The delegate makes windows and a tray item, which need a widget application.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

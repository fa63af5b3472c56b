// SPDX-License-Identifier: MIT
#include <QApplication>

#include <gtest/gtest.h>

// The delegate makes windows and a tray item, which need a widget application.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

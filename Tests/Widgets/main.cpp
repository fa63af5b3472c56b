// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

// The island's views are widgets and measure with the application's fonts.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

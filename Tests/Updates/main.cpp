// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"

#include <QApplication>

#include <gtest/gtest.h>

// Downloads, unpacking and the section's widgets answer through the event loop.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

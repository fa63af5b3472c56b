// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Requests, replies and queued actions arrive through the event loop; the island model is a GUI object.
int main(int argc, char** argv)
{
    // The user's widgets folder is emptied by every test: each run of this program gets its own,
    // so that tests running side by side share no widgets.
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

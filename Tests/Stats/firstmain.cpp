// SPDX-License-Identifier: MIT
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cstdlib>

// As the application in its first moments: nothing of the pages' read-ahead is done, and nothing
// starts it but the pages.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tessellon::testing::runAllTests();
}

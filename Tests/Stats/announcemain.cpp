// SPDX-License-Identifier: MIT
#include "Support/AccessibilityBus.h"
#include "Support/RunAllTests.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Stats/PageReadAhead.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cstdlib>

// The pages on the test's X server with Qt's accessibility bridge on, over an accessibility bus of
// this process's own: what a screen reader would be told is told here.
int main(int argc, char** argv)
{
    tessellon::testing::TemporaryFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        QCoreApplication application(argc, argv);
        return tessellon::testing::runAllTests();
    }
    // The bus is started now, so Qt finds it registered when the application is made.
    if (tessellon::testing::usePrivateAccessibilityBus())
        tessellon::testing::accessibilityBusAddress();
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    QApplication application(argc, argv);
    // As at the application's launch: the pages' read-ahead is done before a page is made, so a
    // page is built at once.
    const QFuture<void> prepared = tessellon::stats::prepareForPages();
    while (!prepared.isFinished())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return tessellon::testing::runAllTests();
}

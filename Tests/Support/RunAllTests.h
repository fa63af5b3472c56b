// SPDX-License-Identifier: MIT
#pragma once

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tessellon::testing {

// Runs the cases, then lets work still running on the global thread pool end (a page's read-ahead
// of the font database, a store's read): an application destroyed as main returns, or never
// destroyed, goes with the statics that work still uses. Bounded, so that work waiting for the
// main thread cannot hold the program.
inline int runAllTests()
{
    const int result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone(30000);
    return result;
}

} // namespace tessellon::testing

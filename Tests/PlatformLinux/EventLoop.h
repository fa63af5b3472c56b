// SPDX-License-Identifier: MIT
#pragma once

#include "Support/EventWait.h"

#include <QCoreApplication>

namespace tessellon::testing {

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "PlatformLinuxTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Objects with socket notifiers and timers need the application before they are made.
inline QCoreApplication& applicationBeforeTests = application();

// Runs the event loop until `done()` holds or `milliseconds` pass; returns `done()`.
template <typename Predicate>
bool waitFor(Predicate done, int milliseconds = 5000)
{
    application();
    return waitForEvents(done, milliseconds);
}

inline void runFor(int milliseconds)
{
    waitFor([] { return false; }, milliseconds);
}

} // namespace tessellon::testing

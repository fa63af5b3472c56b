// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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
    // A ticking timer wakes the blocking wait, so the condition is looked at often without spinning.
    QTimer tick;
    tick.start(5);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

inline void runFor(int milliseconds)
{
    waitFor([] { return false; }, milliseconds);
}

} // namespace tessellon::testing

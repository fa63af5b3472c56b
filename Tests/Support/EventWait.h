// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace tessellon::testing {

// Turns the event loop until `done()` holds or `milliseconds` pass; whether it held. The loop
// blocks between events: a ticking timer wakes it, so what other threads and processes do is
// looked at often without spinning the loop (and taking a core from the tests beside it).
inline bool waitForEvents(const std::function<bool()>& done, int milliseconds = 5000)
{
    QTimer tick;
    tick.start(5);
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // What that turn set going (queued calls, replies) runs before `done` is looked at again,
        // as it would before the application's loop next waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Turns the event loop for `milliseconds`.
inline void runEventsFor(int milliseconds)
{
    QCoreApplication::processEvents();
    (void)waitForEvents([] { return false; }, milliseconds);
}

} // namespace tessellon::testing

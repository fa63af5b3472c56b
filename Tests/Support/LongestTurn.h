// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tessellon::testing {

// The longest time, in ms, between two turns of the main thread's event loop from `start` until
// `done` holds and `after` has passed (so the turn that made it hold is measured to its end), seen
// by a timer that asks for a turn every millisecond; -1 when `done` does not hold within `limit`.
inline double longestTurnMs(const std::function<void()>& start, const std::function<bool()>& done,
    std::chrono::milliseconds after = std::chrono::milliseconds(100), std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    clock.start();
    start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const qint64 end = clock.nsecsElapsed() + std::chrono::nanoseconds(after).count();
    while (clock.nsecsElapsed() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
}

} // namespace tessellon::testing

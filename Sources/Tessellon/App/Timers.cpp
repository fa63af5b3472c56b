// SPDX-License-Identifier: MIT
#include "Tessellon/App/Timers.h"

#include <QTimer>

namespace tessellon::app {

QTimer* onMain(QObject* owner, std::chrono::milliseconds every, bool repeats, std::function<void()> body)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(every);
    timer->setSingleShot(!repeats);
    // Qt's coarse timers move by up to 5 % of the interval: within the tenth the wake-ups may
    // be shifted by, and they let the system fire the application's timers together.
    timer->setTimerType(every >= std::chrono::seconds(1) ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(body));
    timer->start();
    return timer;
}

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Scheduler.h"

#include "Tessellon/Base/HandOff.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace tessellon::widgets {

QtScheduler::QtScheduler() = default;
QtScheduler::~QtScheduler() = default;

Scheduler::Handle QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> fire)
{
    const Handle handle = m_next++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::CoarseTimer);
    timer->setInterval(delay);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, handle, fire = std::move(fire)] {
        // The timer goes before the call, which may schedule or cancel others.
        auto found = m_timers.find(handle);
        if (found == m_timers.end())
            return;
        found->second.release()->deleteLater();
        m_timers.erase(found);
        fire();
    });
    timer->start();
    m_timers.emplace(handle, std::move(timer));
    return handle;
}

std::chrono::milliseconds QtScheduler::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void QtScheduler::inBackground(std::function<Finish()> work)
{
    if (!m_worker) {
        m_worker = std::make_unique<QThreadPool>();
        m_worker->setMaxThreadCount(1);
        m_finishing = std::make_unique<QObject>();
    }
    app::handOff(QtConcurrent::run(m_worker.get(), std::move(work)), m_finishing.get(), [](const Finish& finish) {
        if (finish)
            finish();
    });
}

void QtScheduler::cancel(Handle handle)
{
    auto found = m_timers.find(handle);
    if (found == m_timers.end())
        return;
    found->second->stop();
    m_timers.erase(found);
}

} // namespace tessellon::widgets

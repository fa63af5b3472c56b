// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;
class QThreadPool;
class QTimer;

namespace tessellon::widgets {

// One-shot timers on the main thread, and work off it. The runtime asks for them through this so
// that its tests can move time by hand and run the work in line.
class Scheduler {
public:
    using Handle = std::uint64_t; // 0 is never a timer
    // What background work hands back to the main thread.
    using Finish = std::function<void()>;
    virtual ~Scheduler() = default;
    // Calls `fire` once after `delay`, with a tolerance of a tenth of it.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // Nothing happens for a timer that fired or was cancelled already.
    virtual void cancel(Handle handle) = 0;
    // The monotonic time the timers count in.
    virtual std::chrono::milliseconds now() const = 0;
    // Runs `work` away from the main thread, then the step it returns on the main thread from the
    // event loop, unless the scheduler went first. Work runs one at a time, in the order given.
    // `work` must not touch main-thread state. This base runs both at once, in line.
    virtual void inBackground(std::function<Finish()> work) { work()(); }
};

// Coarse QTimers on the calling thread's event loop.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    Handle after(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Handle handle) override;
    std::chrono::milliseconds now() const override;
    // One worker thread, made at the first call; the destructor waits for work under way and
    // drops its finishing step.
    void inBackground(std::function<Finish()> work) override;

private:
    Handle m_next = 1;
    std::map<Handle, std::unique_ptr<QTimer>> m_timers;
    std::unique_ptr<QThreadPool> m_worker;
    std::unique_ptr<QObject> m_finishing; // goes before the worker: nothing finishes once it waits
};

} // namespace tessellon::widgets

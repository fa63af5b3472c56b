// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace tessellon::widgets {

// One-shot timers on the main thread. The runtime asks for them through this so that its tests
// can move time by hand.
class Scheduler {
public:
    using Handle = std::uint64_t; // 0 is never a timer
    virtual ~Scheduler() = default;
    // Calls `fire` once after `delay`, with a tolerance of a tenth of it.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // Nothing happens for a timer that fired or was cancelled already.
    virtual void cancel(Handle handle) = 0;
    // The monotonic time the timers count in.
    virtual std::chrono::milliseconds now() const = 0;
};

// Coarse QTimers on the calling thread's event loop.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    Handle after(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Handle handle) override;
    std::chrono::milliseconds now() const override;

private:
    Handle m_next = 1;
    std::map<Handle, std::unique_ptr<QTimer>> m_timers;
};

} // namespace tessellon::widgets

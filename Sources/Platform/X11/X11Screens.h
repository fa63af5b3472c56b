// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Screens.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// Displays from RandR monitors, the work area from _NET_WORKAREA; changes are read on the shared
// connection's event thread and announced on the main thread.
// Connection: the shared one it is given (a shared one of its own without). Threads: displays()
// any thread (no request); pointerPosition() any thread (one round trip on the shared connection).
class X11Screens final : public Screens {
    Q_OBJECT

public:
    explicit X11Screens(std::shared_ptr<X11SharedConnection> shared = nullptr, QObject* parent = nullptr);
    ~X11Screens() override;

    bool isSupported() const override;
    QList<Display> displays() const override;
    std::optional<QPoint> pointerPosition() const override;

private:
    void refresh();

    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::uint64_t m_handler = 0;
    std::mutex m_refreshing; // the constructor's first read and the event thread's take turns
    mutable std::mutex m_mutex;
    QList<Display> m_displays;
    // At most one change notice waits for the main thread (see X11WindowTracker).
    std::atomic<bool> m_noticePending{false};
};

} // namespace tessellon::platform::x11

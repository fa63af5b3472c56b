// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Screens.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tessellon::platform::x11 {

class X11Connection;

// Displays from RandR monitors, the work area from _NET_WORKAREA; changes are read on a thread of
// its own and announced on the main thread.
class X11Screens final : public Screens {
    Q_OBJECT

public:
    explicit X11Screens(QObject* parent = nullptr);
    ~X11Screens() override;

    bool isSupported() const override;
    QList<Display> displays() const override;
    std::optional<QPoint> pointerPosition() const override;

private:
    void refresh();

    std::unique_ptr<X11Connection> m_x;
    mutable std::mutex m_mutex;
    QList<Display> m_displays;
    // At most one change notice waits for the main thread (see X11WindowTracker).
    std::atomic<bool> m_noticePending{false};
};

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/WindowTracker.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11Connection;

// The front window from _NET_ACTIVE_WINDOW and its title properties, followed on a thread of its
// own; the window list from _NET_CLIENT_LIST_STACKING.
class X11WindowTracker final : public WindowTracker {
    Q_OBJECT

public:
    // `ids` must outlive the tracker.
    explicit X11WindowTracker(const ApplicationIds& ids, QObject* parent = nullptr);
    ~X11WindowTracker() override;

    bool isSupported() const override;
    std::optional<WindowInfo> frontWindow() const override;
    QList<WindowInfo> windows() const override;
    bool activate(quint64 id) override;

private:
    void refreshFront();

    const ApplicationIds& m_ids;
    std::unique_ptr<X11Connection> m_x;
    mutable std::mutex m_mutex;
    std::optional<WindowInfo> m_front;
    std::uint32_t m_watched = 0; // event thread only
    // One notice of each kind waits for the main thread at most: a process whose main thread runs
    // no event loop (the tool server) must not pile them up, and a burst of changes is one notice.
    std::atomic<bool> m_frontNoticePending{false};
    std::atomic<bool> m_windowsNoticePending{false};
};

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/WindowTracker.h"
#include "Platform/X11/X11WindowIdentities.h"
#include "Platform/X11/X11WindowInfo.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// The front window from _NET_ACTIVE_WINDOW and its title properties, followed on the shared
// connection's event thread; the window list from _NET_CLIENT_LIST_STACKING. The window at a point
// is asked of the server at every call, in one round trip while the clicks stay on a window found
// before (the top-level there is asked with that window's own reads); a click heard on the pointer
// connection (followClicksOn) on the window clicked last asks nothing.
// Connection: the shared one it is given (a shared one of its own without), and for windows() one
// without an event thread, so that its caller reads the replies itself rather than waking the
// shared one's event thread for each (a click asks for the list). Threads: events on the shared
// connection's event thread; frontWindow() any thread (no request); windows() and activate() any
// thread (windows() waits for its replies).
class X11WindowTracker final : public WindowTracker {
    Q_OBJECT

public:
    // `ids` must outlive the tracker.
    explicit X11WindowTracker(const ApplicationIds& ids, std::shared_ptr<X11SharedConnection> shared = nullptr,
        QObject* parent = nullptr);
    ~X11WindowTracker() override;

    // Main thread, once, before its events flow: a click heard on that connection's event thread
    // finds the window clicked last from the pointer's own answer, without asking the server,
    // while that window is the top-level under the pointer and no event on it says that anything
    // read of it changed.
    void followClicksOn(std::shared_ptr<X11SharedConnection> pointers);

    bool isSupported() const override;
    std::optional<WindowInfo> frontWindow() const override;
    std::optional<WindowInfo> frontWindowNow() override;
    QList<WindowInfo> windows() const override;
    std::optional<WindowInfo> windowAt(QPoint point) const override;
    bool activate(quint64 id) override;

private:
    static constexpr std::size_t maxPlacements = 16;

    // `readAgain`: the front window is read even when it is the one read last. `changedAt`: the
    // sequence of the event that said the front window changed, when one did.
    void refreshFront(bool readAgain, std::optional<std::uint32_t> changedAt = std::nullopt);
    // The followed front window was destroyed or unmapped (event thread).
    void frontGone(xcb_window_t window);
    // Whether a window manager names a front window within the gap it leaves between clearing the
    // front and naming the next (X event thread).
    bool frontNamedSoon();
    // Keeps the front as read and tells the main thread when it changed (under m_refreshing).
    void setFront(std::optional<WindowInfo> front);
    // The root's front window id as the server says it now; 0 for none.
    std::uint32_t readActiveWindow();
    void remember(const WindowPlacement& placement) const;
    // Pointer connection's event thread.
    void followClicked(const WindowPlacement& placement, QPoint point) const;
    void forgetClicked() const;
    void clickedWindowEvent(const xcb_generic_event_t* event) const;
    void dropQueuedEvents() const;

    const ApplicationIds& m_ids;
    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::unique_ptr<X11Connection> m_reads;
    std::uint64_t m_handler = 0;
    std::uint64_t m_profiles = 0;
    std::uint64_t m_trees = 0;
    std::uint64_t m_programs = 0;
    std::uint64_t m_entries = 0;
    mutable std::mutex m_mutex;
    std::optional<WindowInfo> m_front;
    // The constructor's first read and the event thread's take turns.
    std::mutex m_refreshing;
    std::atomic<std::uint32_t> m_watched{0}; // written under m_refreshing
    // The request of the last read of the front window's id (under m_refreshing).
    std::optional<std::uint32_t> m_activeReadAt;
    // Whether the window manager cleared the front before it named the last one (under m_refreshing).
    bool m_clearsFirst = false;
    // One notice of each kind waits for the main thread at most: a process whose main thread runs
    // no event loop (the tool server) must not pile them up, and a burst of changes is one notice.
    std::atomic<bool> m_frontNoticePending{false};
    std::atomic<bool> m_windowsNoticePending{false};
    mutable X11WindowIdentities m_identities;
    // Where the windows last found by windowAt() sit, the latest first (under m_mutex).
    mutable std::vector<WindowPlacement> m_placements;
    // The window clicked last, as read once its changes were followed (pointer event thread only).
    struct Clicked {
        WindowPlacement placement;
        WindowInfo info;
        std::array<std::int32_t, 5> topLevelGeometry{}; // x, y, width, height, border
    };
    std::shared_ptr<X11SharedConnection> m_pointers;
    std::uint64_t m_pointerHandler = 0;
    std::vector<std::uint32_t> m_readAtoms; // the properties a window's reading reads
    mutable std::optional<Clicked> m_clicked;
};

} // namespace tessellon::platform::x11

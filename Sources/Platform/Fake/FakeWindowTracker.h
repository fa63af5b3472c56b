// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/WindowTracker.h"

#include <functional>

namespace tessellon::platform {

// Windows opened, focused and retitled by the test.
class FakeWindowTracker : public WindowTracker {
    Q_OBJECT

public:
    using WindowTracker::WindowTracker;

    bool isSupported() const override { return m_supported; }
    std::optional<WindowInfo> frontWindow() const override;
    QList<WindowInfo> windows() const override { return m_supported ? m_windows : QList<WindowInfo>{}; }
    bool activate(quint64 id) override;

    // Test controls. open() puts the window in front of the others without focusing it.
    void setSupported(bool supported) { m_supported = supported; }
    void open(const WindowInfo& window);
    void close(quint64 id);
    void focus(quint64 id); // 0: nothing in front
    void setTitle(quint64 id, const QString& title);
    void setPrivateBrowsing(quint64 id, bool privateBrowsing);
    // Minimises (false) or restores the window; it keeps its place and frame.
    void setShown(quint64 id, bool shown);
    // Called at every read of the front window, before it is answered: what another thread does
    // while the main thread is in the middle of a switch.
    std::function<void()> onFrontRead;

private:
    bool forget(quint64 id);

    bool m_supported = true;
    QList<WindowInfo> m_windows; // front-most first
    quint64 m_active = 0;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeWindowTracker.h"

#include <algorithm>

namespace tessellon::platform {

std::optional<WindowInfo> FakeWindowTracker::frontWindow() const
{
    if (!m_supported)
        return std::nullopt;
    if (onFrontRead)
        onFrontRead();
    for (const auto& window : m_windows) {
        if (window.id == m_active)
            return window;
    }
    return std::nullopt;
}

void FakeWindowTracker::open(const WindowInfo& window)
{
    close(window.id);
    m_windows.prepend(window);
    emit windowsChanged();
}

void FakeWindowTracker::close(quint64 id)
{
    const bool wasActive = id == m_active && id != 0;
    if (forget(id))
        emit windowsChanged();
    if (wasActive) {
        m_active = 0;
        emit frontWindowChanged();
    }
}

bool FakeWindowTracker::forget(quint64 id)
{
    return m_windows.removeIf([id](const WindowInfo& w) { return w.id == id; }) > 0;
}

void FakeWindowTracker::focus(quint64 id)
{
    if (id == 0) {
        // Nothing in front, as a window manager says between two windows.
        if (m_active != 0) {
            m_active = 0;
            emit frontWindowChanged();
        }
        return;
    }
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [id](const WindowInfo& w) { return w.id == id; });
    if (it == m_windows.end() || id == m_active)
        return;
    std::rotate(m_windows.begin(), it, it + 1);
    m_active = id;
    emit frontWindowChanged();
}

bool FakeWindowTracker::activate(quint64 id)
{
    if (!m_supported || std::none_of(m_windows.begin(), m_windows.end(), [id](const WindowInfo& w) { return w.id == id; }))
        return false;
    focus(id);
    return true;
}

void FakeWindowTracker::setTitle(quint64 id, const QString& title)
{
    for (auto& window : m_windows) {
        if (window.id == id && window.title != title) {
            window.title = title;
            if (id == m_active)
                emit frontWindowChanged();
        }
    }
}

void FakeWindowTracker::setPrivateBrowsing(quint64 id, bool privateBrowsing)
{
    for (auto& window : m_windows) {
        if (window.id == id && window.privateBrowsing != privateBrowsing) {
            window.privateBrowsing = privateBrowsing;
            if (id == m_active)
                emit frontWindowChanged();
        }
    }
}

void FakeWindowTracker::setShown(quint64 id, bool shown)
{
    for (auto& window : m_windows) {
        if (window.id == id)
            window.isShown = shown;
    }
}

} // namespace tessellon::platform

#include "moc_FakeWindowTracker.cpp"

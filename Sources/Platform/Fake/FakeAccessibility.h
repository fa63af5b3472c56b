// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Accessibility.h"
#include "TessellonCore/PrivateSites.h"

#include <QHash>
#include <QPair>

#include <atomic>
#include <mutex>
#include <set>

namespace tessellon::platform {

// A tree set by the test. outline() numbers the handles 1, 2, … in order; elementAt() takes the
// deepest element of the set window whose frame holds the point, and climbs as the contract says.
class FakeAccessibility : public Accessibility {
    Q_OBJECT

public:
    using Accessibility::Accessibility;

    bool isSupported() override { return m_supported; }
    std::optional<AccessibleElement> focusedElement() override { return m_supported ? m_focused : std::nullopt; }
    std::optional<bool> passwordFocused() override
    {
        return m_focusUnknown ? std::nullopt : Accessibility::passwordFocused();
    }
    std::optional<AccessibleElement> elementAt(QPoint point, qint64 pid = 0) override;
    // As the desktop's: a process asked for without a window is remembered until a window is set.
    bool isWithoutApplication(qint64 pid) override;
    QList<AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) override;
    std::optional<BrowserWindow> browserWindow(qint64 pid) override
    {
        if (!m_supported || pid != m_browserPid || !m_browserWindow)
            return std::nullopt;
        if (m_unfinishedReads > 0) {
            --m_unfinishedReads;
            return BrowserWindow{std::nullopt, m_browserWindow->name, false, true};
        }
        return m_browserWindow;
    }
    // Among the process's windows set with setBrowserWindows, one whose name begins with the title,
    // preferring one that says more; privateSibling told by the others' names.
    std::optional<BrowserWindow> browserWindowTitled(qint64 pid, const QString& title) override
    {
        std::optional<BrowserWindow> found;
        qsizetype index = -1;
        const auto windows = m_titled.value(pid);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const auto& window = windows[i];
            if (m_supported && !title.isEmpty() && window.name.startsWith(title) && (!found || window.name.size() > title.size())) {
                found = window;
                index = i;
            }
        }
        for (qsizetype i = 0; found && i < windows.size(); ++i)
            found->privateSibling = found->privateSibling || (i != index && core::isPrivateBrowserTitle(windows[i].name.toStdString()));
        return found;
    }
    bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) override;

    // Test controls. A window's elements are given window first, with their depths.
    void setSupported(bool supported) { m_supported = supported; }
    void setFocused(std::optional<AccessibleElement> element) { m_focused = std::move(element); }
    // The focus query gives no answer, as with a hung application.
    void setFocusUnknown(bool unknown) { m_focusUnknown = unknown; }
    void setWindow(qint64 pid, QList<AccessibleElement> elements);
    // What browserWindow() gives for this process.
    void setBrowserWindow(qint64 pid, std::optional<BrowserWindow> window)
    {
        m_browserPid = pid;
        m_browserWindow = std::move(window);
    }
    // The windows of this process that browserWindowTitled() chooses from.
    void setBrowserWindows(qint64 pid, QList<BrowserWindow> windows) { m_titled.insert(pid, std::move(windows)); }
    // The next this many reads of the browser's window run out of time before they are done.
    void setUnfinishedReads(int reads) { m_unfinishedReads = reads; }
    // How many times elementAt() was asked (any thread).
    int elementRequests() const { return m_elementRequests; }
    // (handle, action) of every action performed.
    const QList<QPair<quint64, QString>>& performed() const { return m_performed; }

private:
    bool m_supported = true;
    std::optional<AccessibleElement> m_focused;
    bool m_focusUnknown = false;
    qint64 m_browserPid = 0;
    std::optional<BrowserWindow> m_browserWindow;
    QHash<qint64, QList<BrowserWindow>> m_titled;
    int m_unfinishedReads = 0;
    qint64 m_pid = 0;
    QList<AccessibleElement> m_window;
    QList<AccessibleElement> m_outlined;
    QList<QPair<quint64, QString>> m_performed;
    std::atomic<int> m_elementRequests{0};
    std::mutex m_withoutMutex;
    std::set<qint64> m_without;
};

} // namespace tessellon::platform

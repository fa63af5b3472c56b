// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QAccessibleEvent>
#include <QObject>

#include <utility>
#include <vector>

namespace tessellon::testing {

// The accessibility events the application sends, as a screen reader's bridge receives them,
// kept from the log's making to its end. Accessibility is switched on meanwhile. One log at a
// time; main thread only.
class AccessibleEventLog {
public:
    AccessibleEventLog()
    {
        s_log = this;
        QAccessible::setActive(true);
        m_before = QAccessible::installUpdateHandler(&AccessibleEventLog::record);
    }
    ~AccessibleEventLog()
    {
        QAccessible::installUpdateHandler(m_before);
        s_log = nullptr;
    }
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    // How many events of that type were sent about that object since the log began (or was cleared).
    int count(const QObject* object, QAccessible::Event type) const
    {
        int found = 0;
        for (const auto& [sender, event] : m_events)
            found += sender == object && event == type;
        return found;
    }
    void clear() { m_events.clear(); }

private:
    static void record(QAccessibleEvent* event)
    {
        if (s_log)
            s_log->m_events.emplace_back(event->object(), event->type());
    }

    inline static AccessibleEventLog* s_log = nullptr;
    QAccessible::UpdateHandler m_before = nullptr;
    std::vector<std::pair<const QObject*, QAccessible::Event>> m_events;
};

} // namespace tessellon::testing

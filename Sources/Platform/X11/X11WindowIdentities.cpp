// SPDX-License-Identifier: MIT
#include "Platform/X11/X11WindowIdentities.h"


#include <unordered_set>

namespace tessellon::platform::x11 {

QString X11WindowIdentities::applicationId(xcb_window_t window, qint64 pid, const WindowHints& hints, std::uint64_t entries,
    const std::function<QString()>& resolve)
{
    // An exec keeps the id and start of a process but may run another program, of another entry,
    // at the same addresses (randomisation off).
    const auto run = pid > 0 ? readProcessRun(pid).value_or(ProcessRun{}) : ProcessRun{};
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_known.find(window); found != m_known.end() && found->second.pid == pid
            && found->second.run == run && found->second.hints == hints && found->second.entries == entries)
            return found->second.applicationId;
    }
    // Resolved outside the lock: it reads /proc, and two threads resolving the same window agree.
    auto id = resolve();
    std::lock_guard lock(m_mutex);
    // A list that is never looked at whole (only the front window read) still stays small.
    if (m_known.size() >= maxKept && !m_known.count(window))
        m_known.clear();
    m_known.insert_or_assign(window, Known{pid, run, hints, entries, id});
    return id;
}

void X11WindowIdentities::keepOnly(const std::vector<xcb_window_t>& windows)
{
    const std::unordered_set<xcb_window_t> present(windows.begin(), windows.end());
    std::lock_guard lock(m_mutex);
    std::erase_if(m_known, [&](const auto& entry) { return !present.count(entry.first); });
}

} // namespace tessellon::platform::x11

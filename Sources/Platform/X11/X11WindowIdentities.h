// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ApplicationIds.h"
#include "Platform/ProcessRun.h"

#include <xcb/xcb.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tessellon::platform::x11 {

// The application id of each window, kept while the window, its process and its hints stay the
// same: a click, or a look at the window list, does not read the process's executable and match
// the desktop entries again for every window. Any thread.
class X11WindowIdentities {
public:
    static constexpr std::size_t maxKept = 512;

    // The id `resolve` gives for these hints (the executable left out: it is read only when the
    // id is resolved again) and this process's run; resolved again when either changed since (an
    // exec too), or the desktop entries did (their ApplicationIds::generation).
    QString applicationId(xcb_window_t window, qint64 pid, const WindowHints& hints, std::uint64_t entries,
        const std::function<QString()>& resolve);
    // Forgets every window but these (the whole list as it is now).
    void keepOnly(const std::vector<xcb_window_t>& windows);

private:
    struct Known {
        qint64 pid = 0;
        ProcessRun run;
        WindowHints hints;
        std::uint64_t entries = 0;
        QString applicationId;
    };

    std::mutex m_mutex;
    std::unordered_map<xcb_window_t, Known> m_known;
};

} // namespace tessellon::platform::x11

// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <thread>

namespace tessellon::platform {

// What a process must put right before a signal ends it: while an object lives, SIGTERM, SIGINT
// and SIGHUP run `cleanup` on a thread of its own, and then end the process by that signal, as
// they would have without it. Signals the process ignores stay ignored, and one that already has
// a handler keeps it. One object per process at a time. No Qt.
class ExitSignals {
public:
    explicit ExitSignals(std::function<void()> cleanup);
    // Gives the signals their earlier handling back; a cleanup that already began runs to the end
    // of the process.
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    std::function<void()> m_cleanup;
    std::thread m_thread;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tessellon::platform {

// A look at another program's own files (its executable's status, the folders it sees through
// /proc/PID/root) reaches into its file system, which may hang as long as that file system does:
// a FUSE daemon stopped, a network home gone away, an AppImage's mount stalled. Such a look runs
// on a reader thread; the asker waits for it at most processFilesBudget and takes "can't be read"
// when it did not answer. A reader caught in a look that did not answer is left to end whenever
// its file system answers, and the looks after it go to another reader. Until it has ended, every
// later look at that process's files answers "can't be read" at once; so does every look while
// too many readers are left waiting. Never called with a lock held, never on an event or GUI
// thread (it may wait its budget).
inline constexpr std::chrono::milliseconds processFilesBudget{250};

namespace processfiles {
// One read's state, shared by its asker and its reader (under the readers' lock).
struct Read {
    bool started = false;
    bool ended = false;
    bool abandoned = false;
};
// Queues `read` for `pid`; false when it was not (the process's files are known to hang, too many
// readers wait, no reader could be started).
bool start(qint64 pid, std::function<void()> read, std::shared_ptr<Read> state);
// The asker gave up on a read queued for `pid`: one not started yet is dropped, one running has
// its reader left to it; nothing when it ended meanwhile.
void abandon(qint64 pid, const std::shared_ptr<Read>& state);
// Whether reads of the process's files are known to hang now.
bool hangs(qint64 pid);
// How many readers left in a read have not ended it yet.
int waiting();
} // namespace processfiles

// `read`'s answer, run as described above; none when it can't be read in time.
template <typename T> std::optional<T> readProcessFiles(qint64 pid, std::function<T()> read)
{
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(read));
    auto answer = task->get_future();
    auto state = std::make_shared<processfiles::Read>();
    if (!processfiles::start(pid, [task] { (*task)(); }, state))
        return std::nullopt;
    if (answer.wait_for(processFilesBudget) != std::future_status::ready) {
        processfiles::abandon(pid, state);
        return std::nullopt;
    }
    try {
        return answer.get();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tessellon::platform {

// A look at another program's own files (the folders it sees through /proc/PID/root, the files
// beside its program) reaches into its file system, which may hang as long as that file system
// does: a FUSE daemon stopped, a network home gone away, an AppImage's mount stalled. Such a look
// runs on a reader thread; the asker waits for it at most processFilesBudget and takes "can't be
// read" when it did not answer. A reader caught in a look that did not answer is left to end
// whenever its file system answers, and the looks after it go to another reader. Until it has
// ended, every later look at that process's files answers "can't be read" at once; so does every
// look while too many readers are left waiting. Never called with a lock held.
//
// A thread that must not wait at all (the GUI thread, an X event thread: markWaitFree) waits at
// most waitFreeBudget, and after a look that did not answer there, not at all for a while: a look
// of a window asks several, and each stall holds every event behind it.
inline constexpr std::chrono::milliseconds processFilesBudget{250};
inline constexpr std::chrono::milliseconds waitFreeBudget{3};

// The calling thread must never wait on another program (set once, on the thread itself).
void markWaitFree();
bool isWaitFree();

namespace processfiles {
// One read's state, shared by its asker and its reader (under the readers' lock).
struct Read {
    bool started = false;
    bool ended = false;
    bool abandoned = false;
    // Run on the reader with the answer's read done, when its asker left before it ended: the
    // answer is then kept there, not given to the asker. Its thread counts as one that must not
    // wait (a listener it tells may look at other programs).
    std::function<void()> late;
};
// Queues `read` for `pid`; false when it was not (the process's files are known to hang, too many
// readers wait, no reader could be started).
bool start(qint64 pid, std::function<void()> read, std::shared_ptr<Read> state);
// The asker gives up on a read queued for `pid`: one not started yet is dropped unless it has a
// late use, one running has its reader left to it. False when it ended meanwhile (its answer is
// the asker's).
bool abandon(qint64 pid, const std::shared_ptr<Read>& state);
// Whether reads of the process's files are known to hang now (or an earlier read left to a reader
// has not ended).
bool hangs(qint64 pid);
// How many reads left to their readers have not ended yet.
int waiting();
// How long the calling thread may wait for a read now.
std::chrono::milliseconds budgetNow();
// The calling thread waited for a read that did not answer.
void missed();
} // namespace processfiles

// `read`'s answer, run as described above; none when it can't be read in time. `late`, when given,
// takes the answer that came after its asker left (on the reader).
template <typename T>
std::optional<T> readProcessFiles(qint64 pid, std::function<T()> read, std::function<void(T)> late = {})
{
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(read));
    auto answer = std::make_shared<std::future<T>>(task->get_future());
    auto state = std::make_shared<processfiles::Read>();
    if (late) {
        state->late = [answer, late = std::move(late)] {
            try {
                late(answer->get());
            } catch (...) {
            }
        };
    }
    if (!processfiles::start(pid, [task] { (*task)(); }, state))
        return std::nullopt;
    if (answer->wait_for(processfiles::budgetNow()) != std::future_status::ready) {
        processfiles::missed();
        if (processfiles::abandon(pid, state))
            return std::nullopt;
    }
    try {
        return answer->get();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tessellon::platform

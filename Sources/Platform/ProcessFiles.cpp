// SPDX-License-Identifier: MIT
#include "Platform/ProcessFiles.h"

#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessellon::platform::processfiles {

namespace {

// Each left thread holds a stack and a request of the hung file system; past these, nothing more
// is asked of any file system until some answer.
constexpr int maxWaiting = 16;

struct Readers {
    std::mutex mutex;
    std::map<qint64, int> hanging; // abandoned reads per process, not ended yet
    int waiting = 0;
};

Readers& readers()
{
    static auto* kept = new Readers; // left at exit: a thread still waiting on its file system uses it
    return *kept;
}

} // namespace

bool start(qint64 pid, std::function<void()> read, std::shared_ptr<Read> state)
{
    Readers& kept = readers();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.waiting >= maxWaiting || kept.hanging.contains(pid))
            return false;
    }
    try {
        std::thread([pid, read = std::move(read), state = std::move(state)] {
            read();
            Readers& ended = readers();
            std::lock_guard lock(ended.mutex);
            state->ended = true;
            if (!state->abandoned)
                return;
            --ended.waiting;
            if (const auto found = ended.hanging.find(pid); found != ended.hanging.end() && --found->second <= 0)
                ended.hanging.erase(found);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void abandon(qint64 pid, const std::shared_ptr<Read>& state)
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    if (state->ended)
        return;
    state->abandoned = true;
    ++kept.waiting;
    ++kept.hanging[pid];
}

bool hangs(qint64 pid)
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    return kept.waiting >= maxWaiting || kept.hanging.contains(pid);
}

int waiting()
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    return kept.waiting;
}

} // namespace tessellon::platform::processfiles

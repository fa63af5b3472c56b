// SPDX-License-Identifier: MIT
#include "Platform/ProcessFiles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessellon::platform::processfiles {

namespace {

// Each reader left waiting holds a stack and a request of a hung file system; past these, nothing
// more is asked of any file system until some answer.
constexpr int maxWaiting = 16;
// Readers that take reads at the same time (a thread starts only when none is free).
constexpr int maxLive = 4;

struct Job {
    qint64 pid = 0;
    std::function<void()> read;
    std::shared_ptr<Read> state;
};

struct Readers {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<Job> jobs;
    int live = 0; // readers not left in a read
    int idle = 0;
    int waiting = 0;
    std::map<qint64, int> hanging; // reads left unanswered per process, not ended yet
};

Readers& readers()
{
    static auto* kept = new Readers; // left at exit: a reader still waiting on its file system uses it
    return *kept;
}

void serve()
{
    Readers& kept = readers();
    std::unique_lock lock(kept.mutex);
    for (;;) {
        ++kept.idle;
        kept.queued.wait(lock, [&] { return !kept.jobs.empty(); });
        --kept.idle;
        Job job = std::move(kept.jobs.front());
        kept.jobs.pop_front();
        job.state->started = true;
        lock.unlock();
        job.read();
        lock.lock();
        job.state->ended = true;
        if (!job.state->abandoned)
            continue;
        // Its asker gave up and another reader took its place: this one ends here.
        --kept.waiting;
        if (const auto found = kept.hanging.find(job.pid); found != kept.hanging.end() && --found->second <= 0)
            kept.hanging.erase(found);
        return;
    }
}

// A reader for what is queued when none is free; the mutex is held.
bool enoughReaders(Readers& kept)
{
    if (kept.idle >= int(kept.jobs.size()) || kept.live >= maxLive)
        return kept.live > 0;
    try {
        std::thread(serve).detach();
    } catch (const std::system_error&) {
        return kept.live > 0;
    }
    ++kept.live;
    return true;
}

} // namespace

bool start(qint64 pid, std::function<void()> read, std::shared_ptr<Read> state)
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    if (kept.waiting >= maxWaiting || kept.hanging.contains(pid))
        return false;
    kept.jobs.push_back(Job{pid, std::move(read), std::move(state)});
    if (!enoughReaders(kept)) {
        kept.jobs.pop_back();
        return false;
    }
    kept.queued.notify_one();
    return true;
}

void abandon(qint64 pid, const std::shared_ptr<Read>& state)
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    if (state->ended)
        return;
    if (!state->started) {
        std::erase_if(kept.jobs, [&](const Job& job) { return job.state == state; });
        return;
    }
    state->abandoned = true;
    ++kept.waiting;
    ++kept.hanging[pid];
    --kept.live;
    if (!kept.jobs.empty())
        enoughReaders(kept);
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

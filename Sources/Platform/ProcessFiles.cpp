// SPDX-License-Identifier: MIT
#include "Platform/ProcessFiles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessellon::platform {

namespace {

thread_local bool waitFree = false;
// After a look that did not answer, a thread that must not wait waits for none until then.
thread_local std::chrono::steady_clock::time_point noWaitUntil{};
constexpr auto noWaitAfterMiss = std::chrono::milliseconds(100);

} // namespace

void markWaitFree()
{
    waitFree = true;
}

bool isWaitFree()
{
    return waitFree;
}

namespace processfiles {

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
    std::map<qint64, int> hanging; // reads left to their readers per process, not ended yet
};

Readers& readers()
{
    static auto* kept = new Readers; // left at exit: a reader still waiting on its file system uses it
    return *kept;
}

bool enoughReaders(Readers& kept);

// A reader takes a read nobody waits for any more: it leaves the others to it, as one caught in a
// read its asker gave up on. The mutex is held.
void leave(Readers& kept)
{
    --kept.live;
    if (!kept.jobs.empty())
        enoughReaders(kept);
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
        if (job.state->abandoned)
            leave(kept);
        lock.unlock();
        job.read();
        lock.lock();
        job.state->ended = true;
        if (!job.state->abandoned)
            continue;
        // Its asker gave up and another reader took its place: this one ends here, once the answer
        // is kept where its asker's late use wants it. Its process's files answer again before:
        // what the late use tells may look at them at once.
        --kept.waiting;
        if (const auto found = kept.hanging.find(job.pid); found != kept.hanging.end() && --found->second <= 0)
            kept.hanging.erase(found);
        if (job.state->late) {
            lock.unlock();
            waitFree = true;
            job.state->late();
        }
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

bool abandon(qint64 pid, const std::shared_ptr<Read>& state)
{
    Readers& kept = readers();
    std::lock_guard lock(kept.mutex);
    if (state->ended)
        return false;
    if (!state->started && !state->late) {
        std::erase_if(kept.jobs, [&](const Job& job) { return job.state == state; });
        return true;
    }
    // Left to a reader of its own: one not started yet leaves the others when it starts.
    state->abandoned = true;
    ++kept.waiting;
    ++kept.hanging[pid];
    if (state->started)
        leave(kept);
    return true;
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

std::chrono::milliseconds budgetNow()
{
    if (!waitFree)
        return processFilesBudget;
    if (std::chrono::steady_clock::now() < noWaitUntil)
        return std::chrono::milliseconds(0);
    return waitFreeBudget;
}

void missed()
{
    if (waitFree)
        noWaitUntil = std::chrono::steady_clock::now() + noWaitAfterMiss;
}

} // namespace processfiles

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/BrowserProcesses.h"
#include "Platform/ProcessRun.h"

#include <QStringList>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tessellon::platform::ProcessFacts {

// What the files beside a process's program tell, read outside every lock (they may hang).
struct ProgramFiles {
    BrowserProcesses::Engine engine = BrowserProcesses::Engine::none;
    bool gecko = false;  // Gecko's library beside its program, a browser or not
    bool hidden = false; // its program's file, or the folder it lies in, can't be read (or did not answer)
};

// What lies beside an executable file, where the process sees it.
struct Beside {
    BrowserProcesses::Engine engine = BrowserProcesses::Engine::none;
    bool gecko = false;
};

// What a process does with its sockets, as /proc shows them.
struct Sockets {
    bool listensOnDisplay = false;  // a stream socket listening on a display's address
    bool viewsRemoteScreen = false; // connected to a remote screen's port (VNC, RDP)
};

// What every verdict keeps of one program run (ProcessRun: a later process of the same id, or an
// exec, is another run and starts empty): a window's information is read on the shared X thread at
// every look, and a command line may hold many thousands of words.
struct Entry {
    ProcessRun run;
    // The browser verdicts' answers.
    std::optional<QStringList> commandLine;
    std::array<std::optional<bool>, 5> privateBy;        // by family
    std::array<std::optional<bool>, 5> ancestorsPrivate; // by family
    std::optional<ProgramFiles> files;
    // What lies beside its program, from a read that answered after its asker left (outer: whether
    // one did; inner: none when the program or its folder can't be read).
    std::optional<std::optional<Beside>> besideLate;
    std::optional<bool> qutebrowser;
    // Whether its browser profile never remembers history, as last read.
    std::optional<bool> neverRemembersHistory;
    // Its sockets, as read at that time (they change while it runs).
    std::optional<Sockets> sockets;
    std::chrono::steady_clock::time_point socketsReadAt;
    std::uint64_t used = 0;
};

// Far more than the processes with windows a session runs; past them the least used run is dropped
// and read again when asked.
inline constexpr std::size_t maxKept = 256;

namespace detail {
struct Cache {
    std::mutex mutex;
    std::unordered_map<qint64, Entry> known;
    std::uint64_t uses = 0;
};
Cache& cache();
// The entry of this run, new when the id names another run now; the mutex is held.
Entry& entryOf(Cache& kept, qint64 pid, const ProcessRun& run);
} // namespace detail

// Calls `use` with the entry of the process's run under the cache's lock, and gives what it gives.
// The lock is held only to look up and store: `use` reads nothing and calls nothing out. Any thread.
template <typename Use> auto with(qint64 pid, const ProcessRun& run, Use use)
{
    auto& kept = detail::cache();
    std::lock_guard lock(kept.mutex);
    return use(detail::entryOf(kept, pid, run));
}

// Calls `use` with the process's entry when it has one, whatever its run.
template <typename Use> void withKnown(qint64 pid, Use use)
{
    auto& kept = detail::cache();
    std::lock_guard lock(kept.mutex);
    if (const auto found = kept.known.find(pid); found != kept.known.end())
        use(found->second);
}

// The process is gone: what was kept of it goes too.
void forget(qint64 pid);

} // namespace tessellon::platform::ProcessFacts

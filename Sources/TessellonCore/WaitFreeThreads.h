// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tessellon::core {

// Threads that must never wait on another program (the GUI thread, X event threads) say so once.
// A read of another process's /proc entries or files on such a thread may wait as long as that
// program's file system does: the readers note every read, and one on such a thread is a fault,
// counted and told on standard error (the first few), fatal in builds with assertions.
void markWaitFree();
bool isWaitFree();
// Called by the readers of other processes before they read; `what` names the read.
void noteProcessRead(const char* what);
// How many reads were noted on wait-free threads since the process started.
std::uint64_t processReadsOnWaitFreeThreads();

// Lets a wait-free thread read for the scope of one call that is known not to reach another
// program (a test's own set-up), then marks it again.
class ProcessReadsAllowed {
public:
    ProcessReadsAllowed();
    ~ProcessReadsAllowed();
    ProcessReadsAllowed(const ProcessReadsAllowed&) = delete;
    ProcessReadsAllowed& operator=(const ProcessReadsAllowed&) = delete;

private:
    bool m_was;
};

} // namespace tessellon::core

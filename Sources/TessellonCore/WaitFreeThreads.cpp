// SPDX-License-Identifier: MIT
#include "TessellonCore/WaitFreeThreads.h"

#include <atomic>
#include <cassert>
#include <cstdio>

namespace tessellon::core {

namespace {

thread_local bool waitFree = false;
std::atomic<std::uint64_t> faults{0};
constexpr std::uint64_t faultsTold = 8;

} // namespace

void markWaitFree()
{
    waitFree = true;
}

bool isWaitFree()
{
    return waitFree;
}

void noteProcessRead(const char* what)
{
    if (!waitFree)
        return;
    if (faults.fetch_add(1) < faultsTold)
        std::fprintf(stderr, "tessellon: a process read (%s) on a thread that must not wait\n", what);
    assert(!"a process read on a thread that must not wait");
}

std::uint64_t processReadsOnWaitFreeThreads()
{
    return faults.load();
}

ProcessReadsAllowed::ProcessReadsAllowed()
    : m_was(waitFree)
{
    waitFree = false;
}

ProcessReadsAllowed::~ProcessReadsAllowed()
{
    waitFree = m_was;
}

} // namespace tessellon::core

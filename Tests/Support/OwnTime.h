// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tessellon::testing {

// The time a thread waited for a processor while ready to run, in ns, from the text of its
// scheduler statistics (/proc/…/schedstat); 0 where the text holds none.
inline long long waitedForAProcessorNs(const char* statistics)
{
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(statistics, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return static_cast<long long>(waiting);
}

// The time the calling thread took since start(), less the time it waited for a processor while
// ready to run (the kernel's scheduler statistics): a loaded machine does not stretch it, while
// every wait of the thread's own (for a lock, a thread, a child) counts. Where the statistics
// cannot be read it is the wall time.
class OwnTime {
public:
    OwnTime()
        : m_statistics(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
    }
    ~OwnTime()
    {
        if (m_statistics >= 0)
            ::close(m_statistics);
    }
    OwnTime(const OwnTime&) = delete;
    OwnTime& operator=(const OwnTime&) = delete;

    void start()
    {
        m_waited = waitedNs();
        m_clock.start();
    }

    // Never below zero: on a virtual machine the scheduler's clock can run ahead of the monotonic
    // one, and a short stretch then came out at -1.7 ms.
    double elapsedMs() const { return std::max(0.0, double(m_clock.nsecsElapsed() - (waitedNs() - m_waited)) / 1e6); }

private:
    long long waitedNs() const
    {
        char text[128] = {};
        const ssize_t read = m_statistics >= 0 ? ::pread(m_statistics, text, sizeof text - 1, 0) : -1;
        return read > 0 ? waitedForAProcessorNs(text) : 0;
    }

    int m_statistics;
    QElapsedTimer m_clock;
    long long m_waited = 0;
};

} // namespace tessellon::testing

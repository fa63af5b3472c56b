// SPDX-License-Identifier: MIT
#include "Platform/ExitSignals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tessellon::platform {

namespace {

constexpr std::array<int, 3> endingSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the thread; 0 asks the thread to stop.
int wakePipe[2] = {-1, -1};
std::array<bool, 3> takenOver{};

void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)!::write(wakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(std::function<void()> cleanup)
    : m_cleanup(std::move(cleanup))
{
    if (::pipe2(wakePipe, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([this] {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t count = ::read(wakePipe[0], &byte, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || byte == 0)
                return;
            break;
        }
        m_cleanup();
        // Ended as the signal ends a process that does not handle it.
        const int signal = byte;
        std::signal(signal, SIG_DFL);
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, signal);
        pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    });
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        struct sigaction previous = {};
        if (sigaction(endingSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        takenOver[i] = sigaction(endingSignals[i], &action, nullptr) == 0;
    }
}

ExitSignals::~ExitSignals()
{
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        if (takenOver[i])
            std::signal(endingSignals[i], SIG_DFL);
        takenOver[i] = false;
    }
    if (m_thread.joinable()) {
        const unsigned char stop = 0;
        (void)!::write(wakePipe[1], &stop, 1);
        m_thread.join();
    }
    for (int& end : wakePipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace tessellon::platform

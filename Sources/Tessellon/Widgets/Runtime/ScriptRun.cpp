// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRun.h"

#include "TessellonCore/Descriptors.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/epoll.h>
#include <unistd.h>

namespace tessellon::widgets::scripts {

// Reads what the descriptor holds now, at most `most` bytes (the rest comes at the next turn of
// the event loop, so a flood never holds the thread). False at end of file or on an error.
bool drain(int fd, std::string& into, std::size_t most)
{
    std::array<char, 65536> buffer;
    for (std::size_t read = 0; read < most;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            read += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

Run::Run(std::uint64_t run, const ScriptLimits& given, bool streaming)
    : id(run)
    , limits(given)
    , streams(streaming)
    , kept(given)
    , decoder(QStringDecoder::Utf8)
{
    const auto now = Clock::now();
    watchdog = now + given.watchdog;
    due = now + given.reply;
    // Output that is not passed on as it comes waits in the pipes a moment, so a short run wakes
    // the runner once, at its keeper's end: the pipes hold what it wrote by then.
    if (!streaming)
        outputWaitsUntil = now + unwatchedOutput;
}

std::optional<Clock::time_point> Run::deadline() const
{
    if (phase == Phase::done)
        return std::nullopt;
    auto next = watched() ? std::min(due, watchdog) : due;
    if (outputWaitsUntil)
        next = std::min(next, *outputWaitsUntil);
    return next;
}

void Run::enter(Phase next, Clock::time_point by)
{
    phase = next;
    due = by;
}

void Run::close(Descriptor& descriptor)
{
    if (descriptor.fd < 0)
        return;
    if (descriptor.events >= 0)
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, descriptor.fd, nullptr);
    descriptor.events = -1;
    core::closeFD(descriptor.fd);
}

} // namespace tessellon::widgets::scripts

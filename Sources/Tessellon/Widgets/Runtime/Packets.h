// SPDX-License-Identifier: MIT
// One packet from a local socket with what came beside it: the descriptors passed with it and who
// sent it. Shared by the runner, its launcher and their keepers.
#pragma once

#include <array>
#include <cstddef>

#include <sys/types.h>

namespace tessellon::widgets::packets {

inline constexpr std::size_t maxDescriptors = 4;

struct Received {
    ssize_t size = -1;      // the packet's bytes, or -1 with errno telling why
    bool truncated = false; // the packet or what came beside it did not fit
    bool extra = false;     // more descriptors came than fit: those were closed
    pid_t sender = 0;       // as the kernel tells it (with SO_PASSCRED on the socket); 0 when it does not
    std::size_t count = 0;  // descriptors taken (close-on-exec), the caller's to close
    std::array<int, maxDescriptors> descriptors{-1, -1, -1, -1};

    // Closes every descriptor that came.
    void closeDescriptors();
};

// Takes one packet into the buffer without waiting; an interrupted call is made again.
Received receive(int socket, void* buffer, std::size_t size);

} // namespace tessellon::widgets::packets

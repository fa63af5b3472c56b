// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

namespace tessellon::core {

// Closes the descriptor when it is open, and marks it closed.
inline void closeFD(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace tessellon::core

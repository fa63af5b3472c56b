// SPDX-License-Identifier: MIT
// Leads a session of its own, as the application does when a window manager or a user service
// starts it, loads each desktop entry it is given and prints one line per entry: whether it was
// read, and whether the process has a controlling terminal afterwards.
#include "Platform/Xdg/DesktopEntry.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (::setsid() < 0)
        return 2;
    for (int i = 1; i < argc; ++i) {
        const bool read = tessellon::platform::DesktopEntry::load(QString::fromLocal8Bit(argv[i])).has_value();
        // Only a process with a controlling terminal can open /dev/tty.
        const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal >= 0)
            ::close(terminal);
        std::printf("%s %s\n", read ? "read" : "refused", terminal >= 0 ? "terminal" : "no-terminal");
        std::fflush(stdout);
    }
    return 0;
}

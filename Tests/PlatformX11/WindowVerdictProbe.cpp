// SPDX-License-Identifier: MIT
// Says whether a window is private as this process reads it: run in a user namespace of its own,
// it reads the window's process as a user without the right to inspect it would. Argument: the
// window's id; prints 1 or 0.
#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowInfo.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace tessellon::platform;
    if (argc < 2)
        return 2;
    x11::X11Connection x;
    if (!x.isOpen())
        return 3;
    const ApplicationIds ids(QStringList{});
    const auto infos = x11::readWindowInfos(x, {xcb_window_t(std::strtoul(argv[1], nullptr, 10))}, ids);
    std::printf("%d\n", infos.front().privateBrowsing ? 1 : 0);
    return 0;
}

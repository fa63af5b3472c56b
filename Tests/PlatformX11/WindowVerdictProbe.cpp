// SPDX-License-Identifier: MIT
// Says whether a window is private as this process reads it: run in a user namespace of its own,
// it reads the window's process as a user without the right to inspect it would. Arguments: the
// window's id, and "--tree" to ask windows' accessibility trees too, or "--looks N" to look N times;
// prints 1 or 0 for each look, and with "--tree" the verdict once the tree answered after it.
#include "Platform/ApplicationIds.h"
#include "Platform/BrowserTrees.h"
#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowIdentities.h"
#include "Platform/X11/X11WindowInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace tessellon::platform;
    if (argc < 2)
        return 2;
    const bool trees = argc > 2 && std::strcmp(argv[2], "--tree") == 0;
    const int looks = argc > 3 && std::strcmp(argv[2], "--looks") == 0 ? std::atoi(argv[3]) : 1;
    if (trees)
        BrowserTrees::setReader(&readAtspiBrowserTree);
    x11::X11Connection x;
    if (!x.isOpen())
        return 3;
    const ApplicationIds ids(QStringList{});
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 10));
    const auto first = x11::readWindowInfos(x, {window}, ids).front();
    std::printf("%d", first.privateBrowsing ? 1 : 0);
    // Looked again as the window tracker looks: with the ids it keeps.
    x11::X11WindowIdentities identities;
    for (int look = 1; look < looks; ++look)
        std::printf(" %d", x11::readWindowInfos(x, {window}, ids, &identities).front().privateBrowsing ? 1 : 0);
    if (trees) {
        BrowserTrees::awaitAnswer(window, first.pid, std::chrono::seconds(10));
        std::printf(" %d", x11::readWindowInfos(x, {window}, ids).front().privateBrowsing ? 1 : 0);
    }
    std::printf("\n");
    return 0;
}

// SPDX-License-Identifier: MIT
// Says what this process can tell of another's browser: run in a user namespace of its own, it
// reads /proc as a user without the right to inspect that process would. Arguments: the pid, then
// families (none, firefox, chromium, epiphany, other); prints the engine's number, then 1 or 0 for
// each family's runsPrivately.
#include "Platform/BrowserProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

int main(int argc, char** argv)
{
    using tessellon::core::BrowserFamily;
    using namespace tessellon::platform;
    if (argc < 2)
        return 2;
    const qint64 pid = std::atoll(argv[1]);
    std::printf("%d", int(BrowserProcesses::programEngine(pid)));
    for (int i = 2; i < argc; ++i) {
        auto family = BrowserFamily::none;
        for (const auto& [name, value] : {std::pair("firefox", BrowserFamily::firefox), std::pair("chromium", BrowserFamily::chromium),
                 std::pair("epiphany", BrowserFamily::epiphany), std::pair("other", BrowserFamily::other)}) {
            if (std::strcmp(argv[i], name) == 0)
                family = value;
        }
        std::printf(" %d", BrowserProcesses::runsPrivately(family, pid) ? 1 : 0);
    }
    std::printf("\n");
    return 0;
}

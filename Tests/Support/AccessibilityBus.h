// SPDX-License-Identifier: MIT
#pragma once

#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessellon::testing {

// Gives this test process, and every program it starts from now on, a session bus of its own and
// with it an accessibility bus of its own. The session's accessibility bus is shared by all tests
// running at once: another test's window takes the focus there, and a launcher started on another
// test's private session bus takes over its socket (named after the display in the shared runtime
// folder) and the X root window's AT_SPI_BUS address, then leaves both dangling when it ends.
// The launcher here gets a runtime folder of its own and no display, so it touches neither.
// Call it before the first accessibility query and before starting the windows to look at.
// False, and nothing changed, when no bus could be started here.
inline bool usePrivateAccessibilityBus()
{
    // Ended with the process. No descriptor of ctest's is left to the bus or to the services it
    // starts, so nothing keeps the test's output open after it.
    struct Bus {
        TemporaryFolder folder;
        pid_t daemon = -1;
        ~Bus()
        {
            if (daemon > 0) {
                ::kill(daemon, SIGTERM);
                ::waitpid(daemon, nullptr, 0);
            }
        }
    };
    static Bus bus;
    static const bool started = [] {
        if (!std::filesystem::exists("/usr/bin/dbus-daemon"))
            return false;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC))
            return false;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        try {
            // The settings its services keep (the accessibility switch) go to its own folder.
            bus.daemon = spawnProcess({"/usr/bin/env", "-u", "DISPLAY", "XDG_RUNTIME_DIR=" + bus.folder.path().string(),
                                          "XDG_CONFIG_HOME=" + (bus.folder.path() / "config").string(),
                                          "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                {}, null, ready[1], null);
        } catch (const std::exception&) {
        }
        ::close(null);
        ::close(ready[1]);
        // The daemon prints its address once it listens.
        std::string address;
        bool listening = false;
        for (char byte = 0; bus.daemon > 0 && !listening;) {
            pollfd wait{ready[0], POLLIN, 0};
            if (::poll(&wait, 1, 10000) != 1 || ::read(ready[0], &byte, 1) != 1)
                break;
            listening = byte == '\n';
            if (!listening)
                address += byte;
        }
        ::close(ready[0]);
        if (!listening)
            return false;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }();
    return started;
}

// The address of the accessibility bus of this process's session bus (empty when none answers).
inline std::string accessibilityBusAddress()
{
    const auto reply = runProcess({"/usr/bin/dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                      "org.a11y.Bus.GetAddress"},
        "");
    std::string address = reply.exitCode == 0 ? reply.out : std::string();
    while (!address.empty() && (address.back() == '\n' || address.back() == ' '))
        address.pop_back();
    while (!address.empty() && address.front() == ' ')
        address.erase(0, 1);
    return address;
}

} // namespace tessellon::testing

// SPDX-License-Identifier: MIT
#pragma once

#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"

#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace tessellon::testing {

// A private bus that admits every user, as a system-wide or carelessly configured one would.
// `rules` are the default policy's other allow lines. The folder is open to other users, for
// scripts run as one of them.
class OpenBus {
public:
    explicit OpenBus(const std::string& rules)
        : m_daemon(start(folder, rules))
        , address(m_daemon.readLine())
    {
    }

    // Made first: the daemon's configuration is written into it.
    TemporaryFolder folder;

    pid_t daemonPid() const { return m_daemon.pid(); }

private:
    static std::vector<std::string> start(const TemporaryFolder& folder, const std::string& rules)
    {
        ::chmod(folder.path().c_str(), 0755);
        folder.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract=)" + folder.path().filename().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
)" + rules + R"(
  </policy>
</busconfig>
)");
        return {"/usr/bin/dbus-daemon", "--config-file=" + (folder / "bus.conf").string(), "--nofork", "--print-address=1"};
    }

    BackgroundProcess m_daemon;

public:
    // None when the daemon did not start.
    const std::optional<std::string> address;
};

} // namespace tessellon::testing

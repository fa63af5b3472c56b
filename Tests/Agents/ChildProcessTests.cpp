// SPDX-License-Identifier: MIT
#include "Agents/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace tessellon::agents;

namespace {

std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A child in a session of its own also gets a scheduling group of its own, which a loaded
// machine left unscheduled for tens of seconds: without a terminal to keep it from, the child
// stays in our session, leading only a group; with one, it gets a session of its own.
TEST(ChildProcess, LeadsItsOwnGroupInOurSessionUnlessWeHaveATerminal)
{
    ChildProcess child({.program = "/bin/cat", .arguments = {}, .directory = {}, .environment = {},
        .input = ChildProcess::Stream::Pipe, .output = ChildProcess::Stream::Null, .error = ChildProcess::Stream::Null});
    const auto proc = std::filesystem::path("/proc") / std::to_string(child.pid());

    // "pid (comm) state ppid pgrp session ..."
    const std::string stat = firstLine(proc / "stat");
    const auto close = stat.rfind(')');
    ASSERT_NE(close, std::string::npos) << stat;
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    ASSERT_EQ(std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session), 4) << stat;
    EXPECT_EQ(parent, ::getpid());
    EXPECT_EQ(group, child.pid());
    const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) {
        ::close(terminal);
        EXPECT_EQ(session, child.pid());
    } else {
        EXPECT_EQ(session, ::getsid(0));
        // "/autogroup-N nice K", where the kernel has scheduling groups per session.
        const std::string ours = firstLine("/proc/self/autogroup");
        if (!ours.empty()) {
            EXPECT_EQ(firstLine(proc / "autogroup").substr(0, ours.find(' ')), ours.substr(0, ours.find(' ')));
        }
    }

    child.closeInput();
}

} // namespace

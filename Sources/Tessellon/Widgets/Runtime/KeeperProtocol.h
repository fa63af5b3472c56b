// SPDX-License-Identifier: MIT
// What the script runner and a run's keeper (the tessellon-keeper program) say to each other over
// the run's control socket, a sequenced-packet pair: one message a packet.
#pragma once

#include <cstdint>

namespace tessellon::widgets::keeper {

// The keeper's first argument; a keeper of another build refuses to run (exit status
// wrongBuild) rather than misread the runner.
inline constexpr const char* version = "tessellon-keeper-1";
inline constexpr int wrongBuild = 64;

// The keeper's descriptors: 0 /dev/null, 1 and 2 the output pipes, 3 the control socket.
inline constexpr int controlDescriptor = 3;

struct Message {
    char kind;
    std::int32_t value;
};

// From the keeper.
inline constexpr char failed = 'F';  // the shell did not start; value: the errno
inline constexpr char ended = 'E';   // the shell ended; value: its wait status
inline constexpr char alive = 'A';   // the answer to `ping`
// From the runner. Closing the socket asks the keeper to end the run at once.
inline constexpr char ping = 'P';
// Between the keeper's own two processes: the shell was made; value: its process id.
inline constexpr char started = 'S';

} // namespace tessellon::widgets::keeper

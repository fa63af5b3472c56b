// SPDX-License-Identifier: MIT
// What the script runner, its launcher and a run's keeper (both the tessellon-keeper program) say
// to each other over sequenced-packet socket pairs: one message a packet.
#pragma once

#include <cstdint>

namespace tessellon::widgets::keeper {

// The program's first argument; a program of another build refuses to run (exit status
// wrongBuild) rather than misread the runner.
inline constexpr const char* version = "tessellon-keeper-3";
inline constexpr int wrongBuild = 64;

// The launcher: `tessellon-keeper VERSION launcher`, started once by the runner with 0 to 2 on
// /dev/null and its request socket as descriptor 3. It ends when that socket closes.
inline constexpr const char* launcherMode = "launcher";
inline constexpr int requestDescriptor = 3;

// A request: this header, then NUL-ended strings: the widget's folder, its storage folder, the
// script, and the script's environment entries. It carries the run's descriptors (standard
// output, standard error, the control socket) and, when the strings are too long for a packet, a
// memory file after them that holds the strings instead.
struct Request {
    std::uint32_t sequence;
    std::int32_t drainMs;
};
inline constexpr int requestDescriptors = 3;
inline constexpr std::uint32_t packetLimit = 32 * 1024; // larger strings go in the memory file

// The launcher's answer to each request, in order: the keeper's process id and, with it
// (SCM_RIGHTS), the keeper's pidfd; or -errno. The runner reads the answers when it wakes for
// something else, not as they come.
struct Reply {
    std::uint32_t sequence;
    std::int32_t pid;
};

// A keeper's descriptors: 0 /dev/null, 1 and 2 the output pipes, 3 the control socket.
inline constexpr int controlDescriptor = 3;

// The runner knows the run's keeper by its words even when the launcher's answer is late: by who
// sent them as the kernel tells it (SO_PASSCRED), never by the id they carry, which the launcher,
// holding a copy of the socket, could write too.
struct Message {
    char kind;
    std::int32_t value;
    std::int32_t pid;
};

// From the keeper.
inline constexpr char hello = 'H';   // its first word, as it starts
inline constexpr char failed = 'F';  // the shell did not start; value: the errno
inline constexpr char ended = 'E';   // the shell ended; value: its wait status
inline constexpr char alive = 'A';   // the answer to `ping`
// From the runner. Closing the socket asks the keeper to end the run at once.
inline constexpr char ping = 'P';
// Between the keeper's own two processes: the shell was made; value: its process id.
inline constexpr char started = 'S';

} // namespace tessellon::widgets::keeper

// SPDX-License-Identifier: MIT
// The script runner's side of its launcher (the keeper program started once as the launcher, see
// KeeperProtocol.h): starting it, asking it for each run's keeper, taking its answers, ending it.
#pragma once

#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "Tessellon/Widgets/Runtime/Packets.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace tessellon::widgets::scripts {

inline constexpr std::string_view otherBuild = "the script keeper is from another build of Tessellon";

// Takes every word of a keeper waiting on a run's control socket (made by Launcher::request),
// without waiting, and gives each to `take` with the id of the process that sent it as the kernel
// tells it (0 when it does not). True once the peer has closed its side (a packet of another size,
// an empty one at its end) or the socket failed; false once none is left.
template <typename Take>
bool takeWords(int fd, const Take& take)
{
    for (;;) {
        keeper::Message word{};
        auto received = packets::receive(fd, &word, sizeof word);
        if (received.size < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        // No word carries descriptors: any that came are let go.
        received.closeDescriptors();
        if (received.size != sizeof word)
            return true;
        take(word, received.sender);
    }
}

// The launcher's answer to a request: the keeper's id and pidfd (the taker's to close), or -errno
// and no pidfd.
struct Answer {
    std::uint32_t sequence = 0;
    std::int32_t pid = 0;
    int pidfd = -1;
};

// A run whose keeper the launcher was asked for: the run's side of its pipes and control socket,
// and the request's number, which the launcher's answer (the keeper's id) carries.
struct Requested {
    pid_t launcher = -1; // the launcher asked
    std::uint32_t sequence = 0;
    int output = -1;
    int error = -1;
    int control = -1; // closing it ends the run: the keeper kills what is left
};
// No launcher took the request: none runs, or the one that ran has gone.
struct NoLauncher {
};
using Outcome = std::variant<Requested, std::string, NoLauncher>;

// What starting a run needs, made on the runner's thread (the environment is read there).
struct Plan {
    std::string strings; // what the launcher is told: see keeper::Request
    std::chrono::milliseconds drain{0};
};

// The request's strings: the widget's folder, its storage folder, the script, then this
// process's environment with the given variables laid over it, as "NAME=value" entries; each
// ended by a NUL.
std::string requestStrings(const std::filesystem::path& folder, const std::filesystem::path& storage, const std::filesystem::path& script,
                           const std::map<std::string, std::string, std::less<>>& overrides);

// The launcher: the keeper program, started once with posix_spawn (on the runner's thread, so the
// application's memory is never copied and no other thread waits), which forks itself into each
// run's keeper, a child of this process. It sees nothing of the application but its request
// socket, and ends when that closes. One that has gone is started again at the next run; one that
class Launcher {
public:
    Launcher() = default;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;
    ~Launcher();

    // The request socket, to watch for the launcher's end and its answers; -1 while there is none.
    int socket() const { return m_socket; }
    pid_t pid() const { return m_pid; }
    // The epoll set the socket is put in: it is taken out before it is closed.
    void watchedBy(int epoll) { m_epoll = epoll; }

    // Asks the launcher for the run's keeper, with the run's descriptors, in the widget's folder,
    // with the script's environment; the keeper makes the widget's storage folder. Does not wait:
    // the answer comes with replies(). The error's text when the request could not be made;
    // NoLauncher when there is no launcher, or it has gone (then takeGone() names it). With
    // `quick`, as the main thread asks, nothing is done that takes a moment (no memory file is
    // written) and every failure is NoLauncher: the request is made again off that thread.
    Outcome request(const Plan& plan, bool quick = false);

    // The answers that came, without waiting. Should the launcher have ended, the socket is
    // closed and takeGone() names it; with `keep`, as the owner's thread asks, it is left to the
    // runner's thread, which hears the end too.
    std::vector<Answer> replies(bool keep = false);

    // Takes off the launcher, should it be that one: it is buried as one that has gone.
    void drop(pid_t launcher);

    // The launcher that has gone, to bury(); -1 when none has.
    pid_t takeGone() { return std::exchange(m_gone, -1); }

    // Closes the request socket and ends the launcher; it is reaped here.
    void end() { bury(detach()); }

    // Closes the request socket; the launcher's id, for bury().
    pid_t detach();

    // Ends and reaps a launcher taken off with detach() or takeGone(); whether it had refused to
    // serve this build. Takes a moment: not under the worker's lock.
    static bool bury(pid_t launcher);

    struct Spawned {
        pid_t pid;
        int socket;
    };

    // Takes on a launcher made with spawn().
    void adopt(Spawned spawned);

    // Starts a launcher. Takes a moment: not under the worker's lock.
    static std::variant<Spawned, std::string> spawn(const std::filesystem::path& given);

private:

    // The request with its descriptors (the memory file last, when there is one).
    int send(const keeper::Request& request, std::string_view text, std::array<int, 4> descriptors) const;

    void closeSocket();

    pid_t m_pid = -1;
    pid_t m_gone = -1; // taken off, not yet buried
    int m_socket = -1;
    int m_epoll = -1;
    std::uint32_t m_sequence = 0;
};

} // namespace tessellon::widgets::scripts

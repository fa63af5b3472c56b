// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tessellon::agents {

struct ChildProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

// A child process started from an argv array, never through a shell, as the leader of a new
// process group: in a session of its own (no controlling terminal) when we have a terminal, else
// in our session and so in our scheduling group. Its pipes are non-blocking and close-on-exec on
// our side; a pidfd reports its end to poll(2).
// Not thread-safe: one thread owns it. Destroying it kills the whole group and reaps the child
// (unless it was reaped already).
class ChildProcess {
public:
    enum class Stream { Pipe, Null };

    struct Launch {
        std::string program; // an absolute path, run directly
        std::vector<std::string> arguments;
        std::string directory; // empty keeps ours
        std::vector<std::string> environment; // "NAME=value" entries, exactly what the child gets
        Stream input = Stream::Pipe;
        Stream output = Stream::Pipe;
        Stream error = Stream::Pipe;
    };

    // Throws ChildProcessError with the system's description of what failed.
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd; }
    int inputFD() const { return m_input; } // -1 once closed
    int outputFD() const { return m_output; }
    int errorFD() const { return m_error; }
    void closeInput();
    void closeOutput();
    void closeError();

    // Sends the signal to every process of the child's group. Only sound until the child is
    // reaped: after that its number may belong to someone else's group.
    void signalGroup(int signal) const;
    // Whether a process other than the child itself (and other than a zombie) is still in its group.
    bool groupHasOthers() const;
    // Whether the child has exited, read without reaping it, so its group stays ours to signal.
    bool hasExited();
    // Reaps the child when it has ended; its status is then the exit code, or the signal number
    // when a signal ended it.
    bool reap();
    // Whether the child's end has been seen, by hasExited() or reap().
    bool hasEnded() const { return m_status.has_value(); }
    std::optional<int> status() const { return m_status; }
    // Whether a signal ended the child; status() then holds the signal's number.
    bool wasSignalled() const { return m_signalled; }

    // This process's environment with the given variables laid over it, as "NAME=value" entries.
    // The process environment itself is never changed after start, so this reads it without a lock.
    // Kills the group of every child not yet reaped, whoever owns it: for a process that ends
    // without destroying its objects. Any thread.
    static void endEveryGroup();
    static std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides);

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    std::optional<int> m_status;
    bool m_signalled = false;
    bool m_reaped = false;
};

} // namespace tessellon::agents

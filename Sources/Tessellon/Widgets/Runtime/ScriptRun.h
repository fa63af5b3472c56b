// SPDX-License-Identifier: MIT
// One script run as the runner keeps it: where it stands (its phase and the deadline that belongs to
// it), its keeper, its descriptors and what it wrote.
#pragma once

#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include <QStringDecoder>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tessellon::widgets::scripts {

using Clock = std::chrono::steady_clock;

// Reads what the descriptor holds now, at most `most` bytes (the rest comes at the next turn of
// the event loop, so a flood never holds the thread). False at end of file or on an error.
bool drain(int fd, std::string& into, std::size_t most = std::string::npos);

constexpr std::size_t readPerTurn = 256 * 1024;
// How long the output of a run that does not stream waits in its pipes before they are watched.
constexpr std::chrono::milliseconds unwatchedOutput{20};

// Standard output within its cap: the start, and once past the cap, a window of the last bytes.
class OutputKeeper {
public:
    explicit OutputKeeper(const ScriptLimits& limits)
        : m_output(limits.output)
        , m_answer(limits.answer)
        , m_head(limits.output > limits.answer ? limits.output - limits.answer : 0)
    {
    }

    // Keeps the chunk; returns the part that went to the start (what is passed on as it comes).
    std::string take(std::string chunk)
    {
        if (chunk.empty())
            return {};
        if (!m_cut && m_start.size() + chunk.size() <= m_output) {
            m_start += chunk;
            return chunk;
        }
        std::string passed;
        if (!m_cut) {
            m_cut = true;
            // The start stops at its own share; the rest of what it held begins the window.
            std::string all = std::move(m_start) + chunk;
            const std::size_t before = all.size() - chunk.size();
            m_start = all.substr(0, m_head);
            if (m_head > before)
                passed = all.substr(before, m_head - before);
            m_window = all.substr(m_head);
            m_windowAtLine = m_start.empty() || m_start.back() == '\n';
        } else {
            m_window += chunk;
        }
        if (m_window.size() > m_answer) {
            const std::size_t dropped = m_window.size() - m_answer;
            m_windowAtLine = m_window[dropped - 1] == '\n';
            m_window.erase(0, dropped);
        }
        return passed;
    }

    bool wasCut() const { return m_cut; }

    // The start, and after a cut a line break and the window from its first whole line.
    std::string output() &&
    {
        if (!m_cut)
            return std::move(m_start);
        std::size_t from = 0;
        if (!m_windowAtLine) {
            const auto line = m_window.find('\n');
            from = line == std::string::npos ? m_window.size() : line + 1;
        }
        return std::move(m_start) + "\n" + m_window.substr(from);
    }

private:
    std::size_t m_output;
    std::size_t m_answer;
    std::size_t m_head;
    std::string m_start;
    std::string m_window;
    bool m_windowAtLine = true;
    bool m_cut = false;
};

// Where a run stands. Each phase has one deadline, the run's `due`, past which the runner acts; the
// phases up to `asked` have the watchdog's too.
enum class Phase {
    starting,    // the keeper's id is not known yet: due, the launcher's answer (Limits::reply); then the keeper is asked
    running,     // the shell runs: due, the watchdog
    quiet,       // the output closed but the keeper told no end: due, a moment for it (reply); then it is asked
    asked,       // the keeper was asked whether it is there: due, its answer (reply)
    terminating, // the watchdog's SIGTERM went to the group: due, the grace; then the keeper ends it all
    draining,    // the shell ended: due, the keeper's end once what the shell left had the drain time (drain + reply)
    ending,      // the keeper was told to end everything (its socket closed): due, its end (reply)
    leaving,     // the keeper closed its socket, so it is ending: due, its id when it is not known yet (reply)
    reaped,      // the keeper was reaped (or there was none): due, what still holds the pipes (drain)
    done,        // the result is handed over
};

// What a descriptor in an epoll set is: the data of its entry.
enum class Role { output, error, end, control, wake, timer, launcher };
struct Run;
struct Watch {
    Run* run;
    Role role;
};

// A descriptor, and the events it is in the run's epoll set for (-1: not in it).
struct Descriptor {
    int fd = -1;
    int events = -1;
};

// What the keeper said, read at once.
struct Words {
    bool closed = false; // its side of the socket closed
    bool alive = false;  // it answered the runner's question
};

struct Run {
    Run(std::uint64_t run, const ScriptLimits& given, bool streaming);

    // The next moment the run has to be looked at, for its phase's deadline, the watchdog or its
    // output; none once done.
    std::optional<Clock::time_point> deadline() const;
    // Whether the watchdog still counts: the shell may still run and nothing else ends it yet.
    bool watched() const { return phase <= Phase::asked; }
    bool keeperReaped() const { return phase >= Phase::reaped; }
    void enter(Phase next, Clock::time_point by);

    // Takes the descriptor out of the set, then closes it. Closing alone would leave it there
    // while a process being started elsewhere in the application still holds a copy.
    void close(Descriptor& descriptor);

    std::uint64_t id;
    ScriptLimits limits;
    bool streams; // its output is passed on as it comes
    Phase phase = Phase::starting;
    Clock::time_point due;
    Clock::time_point watchdog; // the start and Limits::watchdog
    // Output that is not passed on as it comes waits in the pipes until then, so that a short run
    // wakes the runner once, at its keeper's end; none once they are watched.
    std::optional<Clock::time_point> outputWaitsUntil;

    OutputKeeper kept;
    QStringDecoder decoder;
    std::string errors;
    std::string failure;            // why the shell did not start
    std::optional<int> shellStatus; // its wait status, once the keeper told its end
    pid_t launcher = -1;            // the launcher its keeper was asked of
    std::uint32_t sequence = 0;     // of its request to the launcher
    pid_t pid = -1;                 // its keeper's, once its words and the launcher's answer name it
    std::vector<pid_t> senders;     // who sent the keeper's words, as the kernel tells it, each once in order, until judged
    bool answered = false;          // the launcher's answer was judged
    std::string refusal;            // why the launcher's answer has the run fail (none, or a lie)
    int offered = -1;               // the pidfd of the launcher's answer, until the keeper's words name the same process
    Descriptor output;
    Descriptor error;
    Descriptor control;
    Descriptor pidfd; // the keeper's, once it is known: what it is signalled, watched and reaped through
    Watch watches[4] = {{this, Role::output}, {this, Role::error}, {this, Role::end}, {this, Role::control}};
    int epoll = -1; // the set its descriptors are in
};

} // namespace tessellon::widgets::scripts

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::widgets {

// The outcome of one script run.
struct ScriptResult {
    int status = -1;    // the shell's exit status (the signal number when a signal ended it); -1: it never started
    std::string stdout; // the bytes written to standard output, undecoded, within ScriptLimits::output (see there)
    std::string stderr; // the last 500 characters of standard error, or why the shell did not start
};

// What one run may take.
struct ScriptLimits {
    std::chrono::milliseconds watchdog{120'000}; // then SIGTERM to the whole group
    std::chrono::milliseconds grace{5'000};      // then SIGKILL
    std::chrono::milliseconds drain{2'000};      // for what the shell left, after it ended; then it is killed
    // For the keeper to answer, or to end once it should have: past it the runner ends the run.
    std::chrono::milliseconds reply{2'000};
    // Standard output kept. Past it the start is kept and the last `answer` bytes, from a
    // line's start, follow it after a line break, so the answer (the last line) survives.
    std::size_t output = 4 * 1024 * 1024;
    std::size_t answer = 1024 * 1024;
};

// The one way a widget script is started, fed, watched and harvested, and the owner of every
// script that runs. A script runs as `/bin/sh <script>` in the widget's folder, in a session and
// process group of its own, with standard input from /dev/null. The thread that owns the runner
// (the main thread) never waits for a script: a short run whose output is not passed on as it
// comes (a watch's) wakes it once, at its keeper's end, when it takes the result itself; every
// other run, and one that goes on or would have it wait, is followed on a thread of the runner's
// own (its output pipes, its end and its deadlines), which hands that thread the output and the
// result.
//
// Nothing a script starts outlives its run or the application. Each run has a keeper, a small
// program of its own (tessellon-keeper, beside the executable in a build, in the library folder
// once installed) that leads the run's session and group and, with the shell's parent, is the
// subreaper of all the script starts: what leaves the group (setsid, a daemon's double fork) comes
// back to the run, not to init. A script that kills its keeper leaves what it started to the
// shell's parent, which ends it, and the runner ends what it finds below the run's session. The
// limits: what a script hands to a service to start (systemd-run, at, a bus-activated program) is
// that service's, and a script that kills both its keeper and the shell's parent can leave a
// process it moved out of its session running.
// Keepers are made by a launcher, the same program started once with posix_spawn on the runner's
// thread (and again when it has gone), which forks itself into each run's keeper as a child of
// the application: no run copies the application's memory, costs it a process start or holds the
// calling thread. A launcher that does not answer within Limits::reply is killed and that run
// fails; it ends when the runner stops and when the application ends however it ends.
// When the script's shell has ended and what it left had the drain time, or when the run's control
// socket closes, the keeper kills and reaps everything left. The socket closes when the runner
// ends the run (its deadline, its end, stop() at quit) and when the application ends however it
// ends. The runner keeps the run's session and group (the keeper's id, its child until the end)
// and, when the keeper is gone or does not answer, ends them itself with every process below them.
// It takes as a run's keeper only the process that sent the keeper's words on the run's socket (as
// the kernel tells, so no launcher can name another process, the application's other children
// among them), when that is its own unreaped child and the launcher's answer names it too, and it
// signals, watches and reaps the keeper through the pidfd that answer carries. The application itself adopts
// nothing: the programs it launches keep their own lives, and no exit status of another of its
// children is reaped here.
class ScriptRunner : public QObject {
    Q_OBJECT

public:
    using Result = ScriptResult;
    using Limits = ScriptLimits;

    // Called once per chunk of standard output, decoded (a character split between chunks is
    // kept whole for the next one), on the thread that owns the runner while the script runs. Output past
    // Limits::output is not passed on.
    using OutputHandler = std::function<void(const std::string& text)>;

    // Why a run after stop() did not start.
    static constexpr std::string_view stoppedText = "scripts are stopped: Tessellon is quitting";
    // The note that ends standard error when standard output passed its cap.
    static constexpr std::string_view outputCutNote = "(the middle of the output was dropped)";

    explicit ScriptRunner(QObject* parent = nullptr);
    // With another keeper program than the one beside the executable.
    explicit ScriptRunner(std::filesystem::path keeper, QObject* parent = nullptr);
    // stop() without waiting.
    ~ScriptRunner() override;

    // Starts the script and returns at once; the future ends with the result on this thread.
    // After stop() it ends at once with status -1 and stoppedText. While the launcher runs, the
    // request is made here (the run's pipes and socket, one message; nothing that waits), so the
    // runner's thread is not woken until the run has news.
    QFuture<Result> run(const std::filesystem::path& script, const std::filesystem::path& folder,
                        std::map<std::string, std::string> environment, OutputHandler onOutput, const Limits& limits = {});

    // Stops taking runs, asks every running group to end (SIGTERM), waits up to `deadline` for
    // their shells to end, has each keeper kill (SIGKILL) what is left and reaps every keeper. When
    // it returns no process of any run is left and every run's future has its result. Blocks the
    // calling thread for at most the deadline and a second for keepers that do not answer (and
    // the moment the kills take); meant for quitting.
    void stop(std::chrono::milliseconds deadline);
    bool isStopped() const { return m_stopped; }
    // The runs under way, those whose keeper is still being started too.
    std::size_t running() const { return m_pending.size(); }
    // The process groups of the runs under way whose keeper the runner knows (each the id of its
    // keeper): the launcher's answer is read when the runner's thread next wakes.
    std::vector<int> groups() const;

    // TESSELLON_DATA (the whole data as JSON), then one variable per string, number or Boolean
    // member, named TESSELLON_ and the key upper-cased with every other run of characters as "_".
    // Keys are taken in ascending order, so when two keys make one name the later key wins; no key
    // replaces TESSELLON_DATA, TESSELLON_DATA_FILE, TESSELLON_STORAGE or TESSELLON_TMP. So that a
    // script always starts, TESSELLON_DATA holds at most 64 KiB (the largest members leave it
    // first), a value over 32 KiB gets no variable, and the variables together stay within 512 KiB
    // (later keys are left out); the whole data reaches action scripts in TESSELLON_DATA_FILE.
    static std::map<std::string, std::string> environment(const core::JSONValue::Object& data);

    // Where the widget in `folder` keeps what it stores between runs (TESSELLON_STORAGE).
    static std::filesystem::path storageFolder(const std::filesystem::path& folder);

    // The variable name a data key makes ("next-meeting.title" → TESSELLON_NEXT_MEETING_TITLE).
    static std::string variableName(std::string_view key);

    // The JSON object a script answered with: the whole output, else its last non-empty line.
    static std::optional<core::JSONValue::Object> jsonResult(std::string_view output);

private:
    class Worker;
    struct Pending;
    void deliver();

    std::filesystem::path m_keeper; // empty: the one beside the executable
    bool m_stopped = false;
    std::uint64_t m_nextRun = 0;
    // The last widget folder run from and its storage folder: a watch runs from one folder again and again.
    std::filesystem::path m_storageOf;
    std::filesystem::path m_storage;
    std::map<std::uint64_t, std::unique_ptr<Pending>> m_pending; // the runs under way
    std::unique_ptr<Worker> m_worker;
};

} // namespace tessellon::widgets

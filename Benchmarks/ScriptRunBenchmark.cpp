// SPDX-License-Identifier: MIT
// Widget script runs started as a watch starts them, from the main thread's event loop, and
// their answer read, against a sh loop that starts the same script as often and takes each answer
// as a watch must (`answer=$(…)`), side by side in the same run; and the main thread's longest
// turn while runs go on.
//
// The headline, `app_vs_sh_loop`, counts both sides whole (/proc/PID/stat, every thread, ended ones
// too, and the children each reaped): the application's threads, its launcher, each run's keeper
// (the keeper and the shell's parent) and the scripts' shells, against the loop's shell and the
// subshells and shells it starts. `app_vs_discarding_sh_loop` sets the application against a
// second loop that sends the answer to /dev/null. The parts follow: the application's threads
// (`threads_ms_per_run`, and at nanosecond grain `exact_`), the launcher's own time, the keepers'
// (the application's children time less the discarding loop's, both having run the same script as
// often), and the threads against each loop's own shell alone.
//
// Like a watch, the benchmark starts no run while the last one is under way: a tick that comes
// meanwhile starts the next as that one answers, as the loop takes the line that waited in its
// pipe. (Runs started on every tick regardless overlap once a run takes longer than the tick, and
// then compete for the processors with each other, which made each cost half as much again.)
//
// The loop is paced by a feeder of its own (this program started again with --feed): a process
// with its own 20 ms timer that writes the loop a line each time. The line and the wake of the
// loop it costs are the reference's, not the application's, so the benchmark does not write them.
// The application's own ticks (a watch's timer) stay in its figure; the -500 case gives what they
// cost alone.
//
// Targets: a run costs the application, counted whole, at most twice what it costs the answering
// loop; no turn of the main thread takes 8 ms.
#include "MainThreadStall.h"
#include "Tessellon/Widgets/Runtime/Processes.h"
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include <benchmark/benchmark.h>

#include <QFuture>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <ctime>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tessellon;
using tessellon::benchmarks::TimedApplication;

namespace {

// A watch script of the usual kind: reads a figure, answers with one line of JSON.
constexpr const char* scriptText = "read -r one five fifteen rest < /proc/loadavg\n"
                                   "echo \"{\\\"load\\\": \\\"$one\\\", \\\"runs\\\": \\\"$rest\\\"}\"\n";

std::filesystem::path widgetFolder()
{
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellon-script-runs-XXXXXX").string();
        std::filesystem::path folder = ::mkdtemp(pattern.data());
        std::ofstream(folder / "poll.sh") << scriptText;
        return folder;
    }();
    return made;
}

// Processor time of the process, all its threads (ended ones too), not its children's, in ms.
double processCpuMs(pid_t pid)
{
    const auto stat = widgets::processes::stat(pid);
    return stat ? stat->cpuMs() : 0;
}

// Processor time of the children the process reaped, and theirs, in ms.
double childrenCpuMs(pid_t pid)
{
    const auto stat = widgets::processes::stat(pid);
    return stat ? stat->childrenCpuMs() : 0;
}

// The script launcher, a child of this process: the one keeper program running as a launcher
// while no run is under way (a keeper is a fork of it, so the same command line).
pid_t launcherProcess()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
            std::string line;
            std::getline(command, line);
            if (line.find("tessellon-keeper") != std::string::npos && line.ends_with(std::string("launcher") + '\0'))
                return child;
        }
    }
    return -1;
}

// The same account at nanosecond grain: all the process's threads, ended ones too.
double processCpuExactMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A single task's time on a processor, in ms, at nanosecond grain (/proc/.../schedstat); for a
// single-threaded process such as sh, the whole process's.
double taskCpuMs(const std::string& task)
{
    std::ifstream stat(task + "/schedstat");
    double ns = 0;
    stat >> ns;
    return ns / 1e6;
}

// The runner's thread, by its name.
std::string runnerThread()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "script runs")
            return entry.path().string();
    }
    return {};
}

double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The times a thread (the calling one when none is named) went to sleep: each a wake-up when it
// runs again.
double threadSleeps(const std::string& task = "/proc/thread-self")
{
    std::ifstream status(task + "/status");
    std::string name;
    while (status >> name) {
        if (name == "voluntary_ctxt_switches:") {
            double count = 0;
            status >> count;
            return count;
        }
        std::getline(status, name);
    }
    return 0;
}

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// A timer that goes off every 20 ms, the runs' pace; -1 when it cannot be made.
int everyTwentyMs()
{
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec every{{0, 20'000'000}, {0, 20'000'000}};
    if (timer >= 0 && ::timerfd_settime(timer, 0, &every, nullptr) != 0) {
        ::close(timer);
        return -1;
    }
    return timer;
}

// Sleeps until the timer goes off.
bool waitForTick(int timer)
{
    std::uint64_t ticks = 0;
    return ::read(timer, &ticks, sizeof ticks) == sizeof ticks;
}

// The feeder (this program with --feed LINES): writes a line to its standard output every 20 ms,
// from a timer of its own, LINES times; then ends, which ends the loop it feeds.
int feed(int lines)
{
    const int timer = everyTwentyMs();
    if (timer < 0)
        return 1;
    for (int written = 0; written < lines;) {
        if (!waitForTick(timer))
            continue;
        if (::write(1, "\n", 1) != 1)
            return 1;
        ++written;
    }
    return 0;
}

std::string& ownProgram()
{
    static std::string path;
    return path;
}

// `sh`, starting the script once for every line it reads, and its feeder, which writes it a line
// every 20 ms, `lines` times: the same moments as the runs the benchmark starts, give or take the
// feeder's start. The script's output goes to /dev/null; an `answering` loop takes it as a watch
// must (`answer=$(…)`: a pipe, and reading it to its end).
struct ShellLoop {
    pid_t pid = -1;
    pid_t feeder = -1;

    explicit ShellLoop(int lines, bool answering = false)
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addchdir_np(&actions, widgetFolder().c_str());
        std::string script = (widgetFolder() / "poll.sh").string();
        char shell[] = "/bin/sh";
        char flag[] = "-c";
        char discarding[] = "while read -r _; do /bin/sh \"$0\" >/dev/null; done";
        char taking[] = "while read -r _; do answer=$(/bin/sh \"$0\"); done";
        char* argv[] = {shell, flag, answering ? taking : discarding, script.data(), nullptr};
        if (::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        std::string count = std::to_string(lines);
        char feedFlag[] = "--feed";
        char* feederArgv[] = {ownProgram().data(), feedFlag, count.data(), nullptr};
        if (::posix_spawn(&feeder, ownProgram().c_str(), &actions, nullptr, feederArgv, environ) != 0)
            feeder = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[0]);
        ::close(pipe[1]);
    }

    // Once the loop has read every line and ended: its own processor time in ms, from
    // /proc/PID/stat, and at nanosecond grain (its one thread's schedstat) as `exact`; and in
    // `children` that of the scripts it started. Neither it nor the feeder is reaped yet, so this
    // process's children time does not hold them: see reap().
    double finish(double* exact = nullptr, double* children = nullptr)
    {
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        const double cpu = processCpuMs(pid);
        if (exact)
            *exact = taskCpuMs("/proc/" + std::to_string(pid));
        if (children)
            *children = childrenCpuMs(pid);
        return cpu;
    }

    void reap()
    {
        ::waitpid(pid, nullptr, 0);
        if (feeder > 0)
            ::waitpid(feeder, nullptr, 0);
    }
};

// Starts `runs` script runs, one every 20 ms from a timer of the main thread, as a watch starts
// them: never while its last run is under way (a tick that comes meanwhile starts the next run as
// that one answers, as the loop reads the line that waited in its pipe). Runs that overlapped
// would compete for the processors with each other, which neither a watch nor the loop does.
// `turn` starts the timer and turns the event loop until all have answered. A negative count ticks
// that many times and starts nothing: what the ticks themselves cost.
void startRuns(widgets::ScriptRunner& runner, int runs, int& answered, const std::function<void(QTimer&)>& turn)
{
    const auto folder = widgetFolder();
    int ticked = 0;
    int started = 0;
    bool underWay = false;
    std::function<void()> start = [&] {
        underWay = true;
        ++started;
        runner.run(folder / "poll.sh", folder, {}, nullptr).then(&runner, [&](const widgets::ScriptRunner::Result& result) {
            if (widgets::ScriptRunner::jsonResult(result.stdout))
                ++answered;
            underWay = false;
            if (started < ticked)
                start();
        });
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (ticked == std::abs(runs))
            return;
        ++ticked;
        if (runs < 0) { // the tick alone
            ++answered;
            return;
        }
        if (!underWay)
            start();
    });
    turn(tick);
}

// Memory the process holds and has written, as the application's heap: what a fork of it would
// copy the page tables of.
std::vector<std::unique_ptr<char[]>> heldMemory(int megabytes)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < megabytes; ++i) {
        blocks.push_back(std::make_unique<char[]>(1024 * 1024));
        std::fill_n(blocks.back().get(), 1024 * 1024, char(i));
    }
    return blocks;
}

// Arguments: the runs (see below), and the megabytes of memory the process holds meanwhile.
// The `exact_` figures are the same accounts at nanosecond grain (a clock tick is 0.02 ms of a
// run at 500 runs, a fifth of the loop's own figure). A negative run count measures the ticks
// alone: the timer's turn, with no run (the loop still runs its scripts beside).
void scriptRunCost(benchmark::State& state)
{
    const int runs = int(state.range(0));
    const auto held = heldMemory(int(state.range(1)));
    widgets::ScriptRunner runner;
    double app = 0;
    double appExact = 0;
    double mainThread = 0;
    double runnerCpu = 0;
    double wakeUps = 0;
    double runnerWakeUps = 0;
    double loop = 0;
    double loopExact = 0;
    double launcherCpu = 0;
    double keepers = 0;
    double appWhole = 0;
    double loopWhole = 0;
    double takingExact = 0;
    double takingWhole = 0;
    int answered = 0;
    // The longest turn has a case of its own; here nothing but the runs is counted.
    TimedApplication::instance()->setTimed(false);
    for (auto _ : state) {
        ShellLoop shell(std::abs(runs));
        ShellLoop taking(std::abs(runs), true);
        const pid_t launcherBefore = launcherProcess();
        const double launcherCpuBefore = launcherBefore > 0 ? processCpuMs(launcherBefore) : 0;
        const double childrenBefore = childrenCpuMs(::getpid());
        const double appBefore = processCpuMs(::getpid());
        const double appExactBefore = processCpuExactMs();
        const double mainBefore = threadCpuMs();
        const double sleepsBefore = threadSleeps();
        std::string runnerTask = runnerThread();
        const double runnerBefore = runnerTask.empty() ? 0 : taskCpuMs(runnerTask);
        const double runnerSleepsBefore = runnerTask.empty() ? 0 : threadSleeps(runnerTask);
        const int target = answered + std::abs(runs);
        startRuns(runner, runs, answered, [&](QTimer& tick) {
            tick.start();
            while (answered < target)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        app += processCpuMs(::getpid()) - appBefore;
        appExact += processCpuExactMs() - appExactBefore;
        mainThread += threadCpuMs() - mainBefore;
        wakeUps += threadSleeps() - sleepsBefore;
        if (runnerTask.empty())
            runnerTask = runnerThread();
        if (!runnerTask.empty()) {
            runnerCpu += taskCpuMs(runnerTask) - runnerBefore;
            runnerWakeUps += threadSleeps(runnerTask) - runnerSleepsBefore;
        }
        // Every keeper is reaped once its run has answered; the launcher lives on.
        const double appChildren = childrenCpuMs(::getpid()) - childrenBefore;
        double launcherNow = 0;
        if (const pid_t launcher = launcherProcess(); launcher > 0)
            launcherNow = processCpuMs(launcher) - (launcher == launcherBefore ? launcherCpuBefore : 0);
        launcherCpu += launcherNow;
        double exact = 0;
        double loopChildren = 0;
        const double loopNow = shell.finish(&exact, &loopChildren);
        loop += loopNow;
        loopExact += exact;
        keepers += runs > 0 ? appChildren - loopChildren : 0;
        double takingChildren = 0;
        const double takingNow = taking.finish(&exact, &takingChildren);
        takingExact += exact;
        if (runs > 0) {
            appWhole += (processCpuMs(::getpid()) - appBefore) + appChildren + launcherNow;
            loopWhole += loopNow + loopChildren;
            takingWhole += takingNow + takingChildren;
        }
        shell.reap();
        taking.reap();
    }
    TimedApplication::instance()->setTimed(true);
    const double total = double(std::abs(runs)) * double(state.iterations());
    // The headline: everything a run costs on either side, the application with its launcher,
    // keepers and the scripts' shells against the loop that takes each answer with its shells.
    state.counters["app_ms_per_run"] = appWhole / total;
    state.counters["sh_loop_ms_per_run"] = takingWhole / total;
    state.counters["app_vs_sh_loop"] = takingWhole > 0 ? appWhole / takingWhole : 0;
    // The same against the loop that sends the answer to /dev/null.
    state.counters["discarding_sh_loop_ms_per_run"] = loopWhole / total;
    state.counters["app_vs_discarding_sh_loop"] = loopWhole > 0 ? appWhole / loopWhole : 0;
    // Its parts: the application's own threads, the launcher and the keepers.
    state.counters["threads_ms_per_run"] = app / total;
    state.counters["exact_threads_ms_per_run"] = appExact / total;
    state.counters["main_thread_ms_per_run"] = mainThread / total;
    state.counters["runner_thread_ms_per_run"] = runnerCpu / total;
    state.counters["main_thread_wake_ups_per_run"] = wakeUps / total;
    state.counters["runner_thread_wake_ups_per_run"] = runnerWakeUps / total;
    state.counters["launcher_ms_per_run"] = launcherCpu / total;
    state.counters["keepers_ms_per_run"] = keepers / total;
    // The application's threads alone against each loop's own shell alone (not its scripts').
    state.counters["loop_shell_ms_per_run"] = loop / total;
    state.counters["exact_loop_shell_ms_per_run"] = loopExact / total;
    state.counters["exact_answering_loop_shell_ms_per_run"] = takingExact / total;
    state.counters["threads_vs_loop_shell"] = loop > 0 ? app / loop : 0;
    state.counters["exact_threads_vs_loop_shell"] = loopExact > 0 ? appExact / loopExact : 0;
    state.counters["exact_threads_vs_answering_loop_shell"] = takingExact > 0 ? appExact / takingExact : 0;
    state.counters["answered"] = double(answered);
    state.counters["load"] = loadAverage();
}
BENCHMARK(scriptRunCost)->Args({500, 0})->Args({500, 300})->Args({-500, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under every figure above: a thread that wakes every 20 ms from a timer of its own and
// does nothing else, its processor time per wake. Each turn of the application's event loop and
// each read of the loop's is one such wake, and more.
void bareWake(benchmark::State& state)
{
    const int wakes = int(state.range(0));
    double cpu = 0;
    for (auto _ : state) {
        std::thread waker([&] {
            const int timer = everyTwentyMs();
            if (timer < 0)
                return;
            const double before = threadCpuMs();
            for (int woken = 0; woken < wakes;)
                woken += waitForTick(timer) ? 1 : 0;
            cpu += threadCpuMs() - before;
            ::close(timer);
        });
        waker.join();
    }
    state.counters["wake_ms"] = cpu / (double(wakes) * double(state.iterations()));
    state.counters["load"] = loadAverage();
}
BENCHMARK(bareWake)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void mainThreadWhileScriptsRun(benchmark::State& state)
{
    const int runs = int(state.range(0));
    widgets::ScriptRunner runner;
    double longestGap = 0;
    double longestGapCpu = 0;
    double longestEvent = 0;
    double longestEventCpu = 0;
    int answered = 0;
    for (auto _ : state) {
        ShellLoop shell(runs);
        TimedApplication::instance()->takeLongestMs();
        TimedApplication::instance()->takeLongestCpuMs();
        const int target = answered + runs;
        startRuns(runner, runs, answered, [&](QTimer& tick) {
            double cpu = 0;
            longestGap = std::max(longestGap, benchmarks::longestStallMs([&] { tick.start(); }, [&] { return answered >= target; }, &cpu));
            longestGapCpu = std::max(longestGapCpu, cpu);
        });
        longestEvent = std::max(longestEvent, TimedApplication::instance()->takeLongestMs());
        longestEventCpu = std::max(longestEventCpu, TimedApplication::instance()->takeLongestCpuMs());
        shell.finish();
        shell.reap();
    }
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["longest_gap_cpu_ms"] = longestGapCpu;
    state.counters["longest_event_ms"] = longestEvent;
    state.counters["longest_event_cpu_ms"] = longestEventCpu;
    state.counters["load"] = loadAverage();
}
BENCHMARK(mainThreadWhileScriptsRun)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--feed") == 0)
        return feed(std::atoi(argv[2]));
    ownProgram() = std::filesystem::canonical("/proc/self/exe").string();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("sh.tessellon.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(widgetFolder());
    return 0;
}

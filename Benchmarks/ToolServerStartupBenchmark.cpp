// SPDX-License-Identifier: MIT
// Start-up of the tool server: `tessellon mcp --explore` from its start until it has answered
// initialize and tools/list and ended, against a minimal C responder answering the same lines.
// Both are started the same way (posix_spawn, input from a file, output to /dev/null).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* linesFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/tessellon-startup-XXXXXX";
        const int fd = ::mkstemp(name);
        const std::string lines = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                                  R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
        if (fd < 0 || ::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
            std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(linesFile()); });
        return std::string(name);
    }();
    return path.c_str();
}

// The child's own CPU time in microseconds: steadier than the wall clock on a loaded machine.
double runOnce(benchmark::State& state, const std::vector<const char*>& argv)
{
    const int input = ::open(linesFile(), O_RDONLY | O_CLOEXEC);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    std::vector<char*> args;
    for (const char* a : argv)
        args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(output);
    int status = 0;
    rusage usage {};
    if (failed != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the program did not run cleanly");
    const auto micros = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void measure(benchmark::State& state, const std::vector<const char*>& argv)
{
    double cpu = 0;
    for (auto _ : state)
        cpu += runOnce(state, argv);
    state.counters["child_cpu_us"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void MinimalResponder(benchmark::State& state)
{
    measure(state, {TESSELLON_RESPONDER});
}

void ToolServerExplore(benchmark::State& state)
{
    measure(state, {TESSELLON_EXECUTABLE, "mcp", "--explore"});
}

void ToolServerWidgets(benchmark::State& state)
{
    measure(state, {TESSELLON_EXECUTABLE, "mcp", "--widgets"});
}

// The figure to compare: the programs started in turn, so that the machine's load changes every
// side alike; the ratios of the median wall and CPU times to the responder's. An older build to
// compare with is named by TESSELLON_BASELINE_EXECUTABLE.
void ExploreOverResponder(benchmark::State& state)
{
    std::vector<std::vector<const char*>> programs = {{TESSELLON_RESPONDER}, {TESSELLON_EXECUTABLE, "mcp", "--explore"}};
    if (const char* baseline = std::getenv("TESSELLON_BASELINE_EXECUTABLE"))
        programs.push_back({baseline, "mcp", "--explore"});
    std::vector<std::vector<double>> wall(programs.size()), cpu(programs.size());
    for (auto _ : state) {
        for (std::size_t which = 0; which < programs.size(); ++which) {
            const auto started = std::chrono::steady_clock::now();
            cpu[which].push_back(runOnce(state, programs[which]));
            wall[which].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["responder_wall_us"] = median(wall[0]);
    state.counters["explore_wall_us"] = median(wall[1]);
    state.counters["wall_ratio"] = median(wall[1]) / median(wall[0]);
    state.counters["cpu_ratio"] = median(cpu[1]) / median(cpu[0]);
    if (programs.size() > 2) {
        state.counters["baseline_wall_ratio"] = median(wall[2]) / median(wall[0]);
        state.counters["baseline_cpu_ratio"] = median(cpu[2]) / median(cpu[0]);
    }
}

} // namespace

BENCHMARK(MinimalResponder)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ToolServerExplore)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ToolServerWidgets)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ExploreOverResponder)->Unit(benchmark::kMicrosecond)->Iterations(400);

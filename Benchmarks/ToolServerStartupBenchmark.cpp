// SPDX-License-Identifier: MIT
// Start-up of the tool server: `tessellon mcp --explore` from its start until it has answered
// initialize and tools/list and ended, against a minimal C responder answering the same lines.
// Both are started the same way (posix_spawn, input from a file, output to /dev/null).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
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

void runOnce(benchmark::State& state, const std::vector<const char*>& argv)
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
    if (failed != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the program did not run cleanly");
}

void MinimalResponder(benchmark::State& state)
{
    for (auto _ : state)
        runOnce(state, {TESSELLON_RESPONDER});
}

void ToolServerExplore(benchmark::State& state)
{
    for (auto _ : state)
        runOnce(state, {TESSELLON_EXECUTABLE, "mcp", "--explore"});
}

void ToolServerWidgets(benchmark::State& state)
{
    for (auto _ : state)
        runOnce(state, {TESSELLON_EXECUTABLE, "mcp", "--widgets"});
}

} // namespace

BENCHMARK(MinimalResponder)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ToolServerExplore)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(ToolServerWidgets)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

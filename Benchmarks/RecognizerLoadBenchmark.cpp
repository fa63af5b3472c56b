// SPDX-License-Identifier: MIT
// What loading the text recognizer costs, once per process: each iteration is a fresh process
// (this program started again) that loads it and reports the processor time that took, every
// thread counted. Three ways, side by side in one run:
//   TesseractOwnAPI       the reference: Tesseract's own API as it comes (its C interface, loaded
//                         with dlopen as the recognizer loads it), created and initialised for
//                         English with its defaults;
//   RecognizerAsBefore    the recognizer's first picture (a blank one) where Tesseract was loaded
//                         before the recognizer could spare its Init the legacy engine's tables:
//                         the recognizer as it loaded before it had that module;
//   Recognizer            the recognizer's first picture as the application has it.
// Counters: library_ms (loading the shared library and its dependencies: the reference's and the
// one before; the recognizer loads it inside its first picture), init_ms (creating and
// initialising, or the first picture), skipped (whether the legacy tables were left out). The time
// is the whole per process, in ms of CPU.
//
// Usage: RecognizerLoadBenchmark [benchmark options]
#include "Screen/TextRecognizer.h"

#include <tesseract/capi.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tessellon;

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int skippedTables()
{
    using Count = int (*)();
    const auto count = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "tessellonUniversalAmbiguitiesSkipped"));
    return count ? count() : 0;
}

// In the child: loads one way and prints "library_ms init_ms skipped".
int child(const std::string& way)
{
    const core::PixelBuffer blank{64, 48, 64 * 4, std::vector<std::uint8_t>(64 * 48 * 4, 255)};
    double library = 0, init = 0;
    if (way == "api") {
        const double before = cpuMs();
        void* handle = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return 1;
        const auto create = reinterpret_cast<decltype(&TessBaseAPICreate)>(::dlsym(handle, "TessBaseAPICreate"));
        const auto initialise = reinterpret_cast<decltype(&TessBaseAPIInit3)>(::dlsym(handle, "TessBaseAPIInit3"));
        const double loaded = cpuMs();
        TessBaseAPI* api = create();
        if (initialise(api, nullptr, "eng") != 0)
            return 1;
        library = loaded - before;
        init = cpuMs() - loaded;
    } else if (way == "before") {
        const double before = cpuMs();
        if (!::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL))
            return 1;
        const double loaded = cpuMs();
        const auto recognizer = screen::makeTesseractRecognizer();
        recognizer->recognize(blank);
        library = loaded - before;
        init = cpuMs() - loaded;
    } else {
        const double before = cpuMs();
        const auto recognizer = screen::makeTesseractRecognizer();
        recognizer->recognize(blank);
        init = cpuMs() - before;
        std::printf("%.3f %.3f %d\n", library, init, skippedTables());
        std::fflush(stdout);
        // Tesseract's caches may go before a recognizer that outlives them: end here.
        std::_Exit(0);
    }
    std::printf("%.3f %.3f %d\n", library, init, skippedTables());
    std::fflush(stdout);
    std::_Exit(0);
}

// Starts this program again for one way; false when it failed.
bool loadIn(const char* way, double& library, double& init, int& skipped)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe", flag[] = "--load";
    char* arguments[] = {self, flag, const_cast<char*>(way), nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[128] = {};
    const ssize_t got = started ? ::read(out[0], line, sizeof line - 1) : -1;
    ::close(out[0]);
    int status = 0;
    if (started)
        ::waitpid(pid, &status, 0);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && std::sscanf(line, "%lf %lf %d", &library, &init, &skipped) == 3;
}

void measure(benchmark::State& state, const char* way)
{
    double library = 0, init = 0, libraryTotal = 0, initTotal = 0;
    int skipped = 0;
    for (auto _ : state) {
        if (!loadIn(way, library, init, skipped)) {
            state.SkipWithError("the recognizer did not load");
            return;
        }
        state.SetIterationTime((library + init) / 1e3);
        libraryTotal += library;
        initTotal += init;
    }
    state.counters["library_ms"] = benchmark::Counter(libraryTotal, benchmark::Counter::kAvgIterations);
    state.counters["init_ms"] = benchmark::Counter(initTotal, benchmark::Counter::kAvgIterations);
    state.counters["skipped"] = double(skipped);
}

void TesseractOwnAPI(benchmark::State& state) { measure(state, "api"); }
void RecognizerAsBefore(benchmark::State& state) { measure(state, "before"); }
void Recognizer(benchmark::State& state) { measure(state, "recognizer"); }
// Interleaved runs would be fairer on a busy machine; repeat the whole program instead.
BENCHMARK(TesseractOwnAPI)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(RecognizerAsBefore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(Recognizer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return child(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

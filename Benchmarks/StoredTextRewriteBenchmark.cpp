// SPDX-License-Identifier: MIT
// The one-time rewrite of every stored text through the secret redaction on a store of three
// million events (BENCHMARK_EVENTS to change it), in batches (0) beside one write transaction (1):
// the whole pass's time, the longest batch, and how long the recorder's writes of another
// connection wait meanwhile: while the batches run, and while the pass empties the write-ahead
// log at its end.
#include "ActivitySamples.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Secrets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

using tessellon::core::Event;
using tessellon::core::EventStore;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t start = 1725141600000;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_StoredTextRewrite(benchmark::State& state)
{
    const std::size_t count = tessellon::benchmarks::eventCount(3'000'000);
    const fs::path sample = tessellon::benchmarks::sampleDatabase(
        "tessellon-rewrite-benchmark-" + std::to_string(count) + ".sqlite", start, 91, count);
    const fs::path copy = sample.parent_path() / "tessellon-rewrite-benchmark-copy.sqlite";
    double longestBatch = 0;
    double longestWrite = 0;
    double longestWriteInBatches = 0;
    double longestWriteAtEnd = 0;
    double longestWriting = 0;
    double cpu = 0;
    std::size_t batchCount = 0;
    std::size_t failedWrites = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(copy.string() + suffix);
        fs::copy_file(sample, copy);
        EventStore store(copy);
        // The recorder, writing a few events every quarter second on its own connection.
        std::atomic<bool> done = false;
        std::vector<std::pair<Clock::time_point, Clock::time_point>> writes;
        std::thread recorder([&] {
            EventStore own(copy);
            std::int64_t at = start + 200LL * 86400000;
            while (!done) {
                const auto begun = Clock::now();
                Event event;
                event.ts = ++at;
                event.bootID = "b";
                event.kind = Event::Kind::recorderHeartbeat;
                try {
                    own.append({event, event, event});
                } catch (const tessellon::core::StoreError&) {
                    ++failedWrites; // waited past the busy time-out
                }
                writes.emplace_back(begun, Clock::now());
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
        auto batchBegun = Clock::now();
        auto lastCommitted = Clock::now();
        auto lastRow = Clock::now();
        EventStore::Batches batches;
        // Asked before each row: the last ask before a commit is where the batch's writing began.
        batches.stop = [&] {
            lastRow = Clock::now();
            return false;
        };
        batches.committed = [&](std::int64_t) {
            const auto now = Clock::now();
            longestWriting = std::max(longestWriting, milliseconds(now - lastRow));
            lastCommitted = now;
            longestBatch = std::max(longestBatch, milliseconds(now - batchBegun));
            batchBegun = now;
            ++batchCount;
        };
        const double cpuBefore = cpuSeconds();
        state.ResumeTiming();
        batchBegun = Clock::now();
        const auto redact = [](const std::string& text) { return tessellon::core::redactSecrets(text); };
        if (state.range(0) == 0)
            store.rewriteText(redact, batches);
        else
            store.rewriteText(redact);
        const auto passEnded = Clock::now();
        state.PauseTiming();
        cpu += cpuSeconds() - cpuBefore;
        done = true;
        recorder.join();
        for (const auto& [begun, ended] : writes) {
            const double waited = milliseconds(ended - begun);
            longestWrite = std::max(longestWrite, waited);
            if (begun > passEnded)
                continue;
            // Batches are the one transaction's whole pass; at its end, the log is emptied.
            if (state.range(0) == 0 && ended > lastCommitted)
                longestWriteAtEnd = std::max(longestWriteAtEnd, waited);
            else
                longestWriteInBatches = std::max(longestWriteInBatches, waited);
        }
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "in batches" : "one transaction");
    state.counters["events"] = double(count);
    state.counters["batches"] = double(batchCount) / double(state.iterations());
    state.counters["longest_batch_ms"] = longestBatch;
    state.counters["longest_recorder_write_ms"] = longestWrite;
    state.counters["longest_write_in_batches_ms"] = longestWriteInBatches;
    state.counters["longest_write_at_end_ms"] = longestWriteAtEnd;
    state.counters["longest_batch_writing_ms"] = longestWriting;
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["failed_recorder_writes"] = double(failedWrites);
}
BENCHMARK(BM_StoredTextRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

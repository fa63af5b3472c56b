// SPDX-License-Identifier: MIT
// Spans, statistics and the day timeline over synthetic activity of heavy daily use.
#include "ActivitySamples.h"
#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Stats.h"
#include "TessellonCore/Timeline.h"
#include "Support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

using namespace tessellon;

namespace {

// 2024-09-01 00:00 in Berlin: two months that include the autumn change of the clocks.
constexpr std::int64_t start = 1725141600000;
constexpr std::int64_t dayMs = 24 * 3600000LL;

const std::vector<core::Event>& twoMonths()
{
    static const std::vector<core::Event> events = benchmarks::syntheticActivity(start, 61, 1000000);
    return events;
}

void BM_DeriveSpans(benchmark::State& state)
{
    const auto& events = twoMonths();
    std::size_t spans = 0;
    for (auto _ : state) {
        const auto result = core::deriveSpans(events, start + 61 * dayMs);
        spans = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_DeriveSpans)->Unit(benchmark::kMillisecond);

// computeStats derives the spans itself: this is spans plus statistics.
void BM_SpansAndStats(benchmark::State& state)
{
    benchmarks::useBerlinTime();
    const auto& events = twoMonths();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    std::size_t hours = 0;
    for (auto _ : state) {
        const core::Stats stats = core::computeStats(events, start + 61 * dayMs, *calendar);
        hours = stats.hours.size();
        benchmark::DoNotOptimize(stats.activeMs);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.counters["hours"] = static_cast<double>(hours);
}
BENCHMARK(BM_SpansAndStats)->Unit(benchmark::kMillisecond);

void BM_TimelineOfOneDay(benchmark::State& state)
{
    benchmarks::useBerlinTime();
    const auto events = benchmarks::syntheticActivity(start, 1, 20000);
    const core::AppNames names{{"code", "Code"}, {"org.mozilla.firefox", "Firefox"}, {"slack", "Slack"}};
    std::size_t length = 0;
    for (auto _ : state) {
        const std::string text = core::renderTimeline(events, names, start, std::nullopt, start + 2 * dayMs);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.counters["bytes_of_text"] = static_cast<double>(length);
}
BENCHMARK(BM_TimelineOfOneDay)->Unit(benchmark::kMillisecond);

// A database file holding one day of 20,000 events, removed at exit.
class OneDayDatabase {
public:
    OneDayDatabase()
    {
        core::EventStore store(path());
        store.append(benchmarks::syntheticActivity(start, 1, 20000));
        store.upsertApp("code", "Code", std::nullopt, std::nullopt);
    }

    std::filesystem::path path() const { return m_folder / "tessellon.sqlite"; }

private:
    testing::TemporaryFolder m_folder;
};

// Reading the day from the database included.
void BM_TimelineOfOneDayFromStore(benchmark::State& state)
{
    benchmarks::useBerlinTime();
    static const OneDayDatabase database;
    core::EventStore store(database.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(core::renderTimeline(store, start, std::nullopt));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 20000));
}
BENCHMARK(BM_TimelineOfOneDayFromStore)->Unit(benchmark::kMillisecond);

} // namespace

// SPDX-License-Identifier: MIT
// The island's search over a large library (SearchLibrary.h), one query per iteration.
// Target: under 2 ms per query.
#include "IslandSpec/WidgetSearch.h"
#include "SearchLibrary.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tessellon::spec;

namespace {

std::vector<WidgetSpec> library()
{
    std::vector<WidgetSpec> widgets;
    for (int i = 0; i < tessellon::benchmarks::libraryWidgetCount; ++i)
        widgets.push_back(WidgetSpec::fromJSON(tessellon::benchmarks::libraryWidgetJSON(i)));
    return widgets;
}

const std::vector<WidgetSpec>& widgets()
{
    static const std::vector<WidgetSpec> instance = library();
    return instance;
}

const std::vector<AppEntry>& apps()
{
    static const std::vector<AppEntry> instance = tessellon::benchmarks::libraryApplications();
    return instance;
}

void searchQuery(benchmark::State& state, const char* query)
{
    const std::vector<WidgetSpec>& widgets = ::widgets();
    const std::vector<AppEntry>& apps = ::apps();
    for (auto _ : state)
        benchmark::DoNotOptimize(searchWidgets(query, widgets, apps, 6));
}

BENCHMARK_CAPTURE(searchQuery, oneLetter, "t")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchQuery, word, "timer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchQuery, phraseWithNumber, "remind 10")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchQuery, threeWords, "play some jazz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchQuery, accents, "CAFÉ 12")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchQuery, nothingMatches, "zzqx")->Unit(benchmark::kMicrosecond);

// The one-letter query, which nearly everything matches, against the query that matches nothing,
// turn about.
void oneLetterAgainstNoMatch(benchmark::State& state)
{
    tessellon::benchmarks::SideBySide measure;
    for (auto _ : state) {
        measure.reference([] { benchmark::DoNotOptimize(searchWidgets("zzqx", widgets(), apps(), 6)); });
        measure.work([] { benchmark::DoNotOptimize(searchWidgets("t", widgets(), apps(), 6)); });
    }
    measure.report(state, "us");
}
BENCHMARK(oneLetterAgainstNoMatch)->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace

// SPDX-License-Identifier: MIT
// The island's search over a large library: 300 widgets with 5 commands each (two with a
// phrase, two without inputs, one that needs an input) and 200 applications, one query per
// iteration. Target: under 2 ms per query.
#include "IslandSpec/WidgetSearch.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tessellon::spec;

namespace {

const char* const nouns[] = {"Timer", "Weather", "Calendar", "Music", "Notes", "Café", "Mail", "Build", "Focus", "Battery"};
const char* const verbs[] = {"start", "stop", "open", "show", "refresh", "pause", "send", "play"};

std::vector<WidgetSpec> library()
{
    std::vector<WidgetSpec> widgets;
    for (int i = 0; i < 300; ++i) {
        const std::string noun = nouns[i % 10];
        const std::string id = "widget-" + std::to_string(i);
        const std::string verb = verbs[i % 8];
        const std::string json = R"({"id": ")" + id + R"(", "name": ")" + noun + " " + std::to_string(i)
            + R"(", "description": "Keeps an eye on your )" + noun + R"( and more", "initial": "s",
            "states": {"s": {"compact": {"leading": {"symbol": "bolt"}}}}, "commands": {
            "remind": {"phrase": "remind me in {minutes} minutes", "description": "A reminder",
                       "inputs": {"minutes": {"type": "number"}}, "do": ["dismiss"]},
            "find": {"phrase": ")" + verb + R"( {query}", "inputs": {"query": {"type": "string"}}, "do": ["dismiss"]},
            ")" + verb + R"(_now": {"description": "Right away", "do": ["dismiss"]},
            "reset": {"inputs": {"hard": {"type": "boolean", "optional": true}}, "do": ["dismiss"]},
            "set": {"inputs": {"value": {"type": "string"}}, "do": ["dismiss"]}}})";
        widgets.push_back(WidgetSpec::fromJSON(json));
    }
    return widgets;
}

std::vector<AppEntry> applications()
{
    std::vector<AppEntry> apps;
    for (int i = 0; i < 200; ++i)
        apps.push_back({std::string(nouns[i % 10]) + " App " + std::to_string(i), "/usr/share/applications/" + std::to_string(i)});
    return apps;
}

const std::vector<WidgetSpec>& widgets()
{
    static const std::vector<WidgetSpec> instance = library();
    return instance;
}

const std::vector<AppEntry>& apps()
{
    static const std::vector<AppEntry> instance = applications();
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

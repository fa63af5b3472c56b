// SPDX-License-Identifier: MIT
// Searching and listing a stored log of 1,000,000 events. The database is made once, in a child
// process, so the peak memory reported here is that of reading, not of writing the fixture.
#include "ActivitySamples.h"
#include "SideBySide.h"
#include "TessellonCore/ActivityQueries.h"
#include "TessellonCore/EventStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unicode/timezone.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

using namespace tessellon;

namespace {

// 2024-09-01 00:00 in Berlin.
constexpr std::int64_t start = 1725141600000;
constexpr std::int64_t dayMs = 24 * 3600000LL;
constexpr std::size_t eventCount = 1000000;

// The fixture, made on first use and kept between runs.
const std::filesystem::path& database()
{
    static const std::filesystem::path fixture = [] {
        auto path = benchmarks::sampleDatabase("tessellon-search-benchmark.sqlite", start, 61, eventCount);
        benchmarks::useBerlinTime();
        return path;
    }();
    return fixture;
}

double peakResidentMB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, const std::string& text, std::size_t events = eventCount)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
    state.counters["peak_rss_MB"] = peakResidentMB();
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

void BM_SearchWholeLog(benchmark::State& state, const char* query)
{
    core::EventStore store(database());
    std::string text;
    for (auto _ : state)
        text = core::searchActivity(store, query, start, start + 62 * dayMs, 60);
    report(state, text);
    state.SetLabel(text.substr(0, text.find(" for ")));
}
BENCHMARK_CAPTURE(BM_SearchWholeLog, frequent_word, "quarterly")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWholeLog, rare_phrase, "budget deploy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWholeLog, no_match, "no such thing")->Unit(benchmark::kMillisecond);

// The reference: the same search as one SQLite query through the C API, the texts a line is made
// of tested with LIKE (payload members through json_extract); every match counted, the first 60
// kept.
constexpr const char* filterSQL =
    "SELECT ts, kind, app_bundle, window, url, payload FROM events WHERE ts >= ?1 AND ts < ?2 AND ("
    "window LIKE ?3 OR url LIKE ?3 OR json_extract(payload, '$.text') LIKE ?3"
    " OR json_extract(payload, '$.ocr_text') LIKE ?3 OR json_extract(payload, '$.keys') LIKE ?3"
    " OR json_extract(payload, '$.target.role') LIKE ?3 OR json_extract(payload, '$.target.description') LIKE ?3"
    " OR json_extract(payload, '$.source_app') LIKE ?3 OR json_extract(payload, '$.widget') LIKE ?3)"
    " ORDER BY ts, id";

std::size_t sqlFilter(sqlite3* db, const std::string& query, std::int64_t from, std::int64_t to)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, filterSQL, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const std::string pattern = "%" + query + "%";
    sqlite3_bind_int64(statement, 1, from);
    sqlite3_bind_int64(statement, 2, to);
    sqlite3_bind_text(statement, 3, pattern.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t matches = 0;
    std::vector<std::string> shown;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (++matches > 60)
            continue;
        std::string line = std::to_string(sqlite3_column_int64(statement, 0));
        for (int column = 1; column < 5; ++column) {
            if (const auto* text = sqlite3_column_text(statement, column))
                line.append("  ").append(reinterpret_cast<const char*>(text));
        }
        shown.push_back(std::move(line));
    }
    sqlite3_finalize(statement);
    return matches;
}

void BM_SearchAgainstSQLFilter(benchmark::State& state, const char* query)
{
    core::EventStore store(database());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("open failed");
    benchmarks::SideBySide measure;
    std::string text;
    std::size_t sqlMatches = 0;
    for (auto _ : state) {
        measure.reference([&] { sqlMatches = sqlFilter(db, query, start, start + 62 * dayMs); });
        measure.work([&] { text = core::searchActivity(store, query, start, start + 62 * dayMs, 60); });
    }
    sqlite3_close(db);
    measure.report(state);
    state.counters["sql_matches"] = static_cast<double>(sqlMatches);
    state.SetLabel(text.substr(0, text.find(" for ")));
}
BENCHMARK_CAPTURE(BM_SearchAgainstSQLFilter, frequent_word, "quarterly")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SearchAgainstSQLFilter, rare_phrase, "budget deploy")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SearchAgainstSQLFilter, no_match, "no such thing")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DetailOfOneDay(benchmark::State& state)
{
    core::EventStore store(database());
    const std::size_t events = store.events(start + 10 * dayMs, start + 11 * dayMs, core::EventStore::Kinds{}).size();
    std::string text;
    for (auto _ : state)
        text = core::activityDetail(store, start + 10 * dayMs, start + 11 * dayMs, 300);
    report(state, text, events);
}
BENCHMARK(BM_DetailOfOneDay)->Unit(benchmark::kMillisecond);

// For comparison, last: holding the whole log in memory at once, as reading it through
// EventStore::events would.
void BM_LoadWholeLog(benchmark::State& state)
{
    core::EventStore store(database());
    std::size_t count = 0;
    for (auto _ : state)
        count = store.events(start, start + 62 * dayMs).size();
    report(state, std::string());
    state.counters["events"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadWholeLog)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

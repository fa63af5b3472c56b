// SPDX-License-Identifier: MIT
// The event store on real files: batches of 200 against a plain prepared insert of the same rows,
// range reads of a day and of a million events against a plain read of the same rows, and the
// retention pass over a million events.
#include "SideBySide.h"
#include "TessellonCore/EventStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using tessellon::core::Event;
using tessellon::core::EventStore;
using tessellon::core::JSONValue;

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t day = 86'400'000;
constexpr std::int64_t millionEvents = 1'000'000;
constexpr std::int64_t oldEvents = 300'000;
// Events start 60 days back; the first 300,000 lie before the 30-day cut-off.
constexpr std::int64_t start = 1'700'000'000'000;
constexpr std::int64_t cutOff = start + 30 * day;

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "tessellon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path operator/(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

Folder& folder()
{
    static Folder instance;
    return instance;
}

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// What the recorder writes, kind by kind, with payloads of the usual size.
Event sampleEvent(std::int64_t i)
{
    Event event;
    event.ts = start + i * 250;
    event.mono = static_cast<std::uint64_t>(i) * 250'000'000u;
    event.bootID = "2f0c5e1a-8d3b-4c7e-9a61-5b2d7e4f9c10";
    event.appBundle = i % 3 == 0 ? "firefox" : "org.gnome.TextEditor";
    event.pid = 4242;
    event.window = "Report draft " + std::to_string(i % 50) + " — Text Editor";
    switch (i % 6) {
    case 0:
        event.kind = Event::Kind::inputTyping;
        event.payload = {{"keystrokes", JSONValue(42)}, {"deletes", JSONValue(3)}, {"duration_ms", JSONValue(5120)}};
        break;
    case 1:
        event.kind = Event::Kind::inputClick;
        event.payload = {{"target", JSONValue("Save")}, {"x", JSONValue(812)}, {"y", JSONValue(96)},
            {"button", JSONValue("left")}};
        break;
    case 2:
        event.kind = Event::Kind::browserURL;
        event.url = "https://docs.example.org/guide/section-" + std::to_string(i % 40) + "?tab=1";
        event.payload = {{"prev", JSONValue("https://docs.example.org/guide/")}, {"tab_title", JSONValue("Guide")}};
        break;
    case 3:
        event.kind = Event::Kind::clipboardCopy;
        event.payload = {{"text", JSONValue("a short copied sentence of text")}, {"chars", JSONValue(31)}};
        break;
    case 4:
        event.kind = Event::Kind::inputScroll;
        event.payload = {{"duration_ms", JSONValue(800)}, {"lines", JSONValue(12)}};
        break;
    default:
        event.kind = Event::Kind::windowTitle;
        break;
    }
    return event;
}

std::vector<Event> batch(std::int64_t first, std::int64_t count)
{
    std::vector<Event> events;
    events.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i)
        events.push_back(sampleEvent(i));
    return events;
}

// The rows of a batch as a plain insert binds them: payloads already encoded.
struct PlainRow {
    const Event* event;
    std::string payload;
};

class PlainInserter {
public:
    explicit PlainInserter(const fs::path& path)
    {
        EventStore schema(path);
        check(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), m_db);
        check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), m_db);
    }
    ~PlainInserter() { sqlite3_close(m_db); }

    void insert(const std::vector<PlainRow>& rows)
    {
        check(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), m_db);
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(m_db,
                  "INSERT INTO events (ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload)\n"
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  -1, &statement, nullptr),
            m_db);
        const auto text = [statement](int index, std::optional<std::string_view> value) {
            if (value)
                sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(statement, index);
        };
        for (const PlainRow& row : rows) {
            const Event& event = *row.event;
            sqlite3_reset(statement);
            sqlite3_bind_int64(statement, 1, event.ts);
            sqlite3_bind_int64(statement, 2, static_cast<std::int64_t>(event.mono));
            text(3, event.bootID);
            text(4, event.kind.rawValue);
            text(5, event.appBundle);
            if (event.pid)
                sqlite3_bind_int64(statement, 6, *event.pid);
            else
                sqlite3_bind_null(statement, 6);
            text(7, event.window);
            text(8, event.url);
            sqlite3_bind_null(statement, 9);
            text(10, row.payload);
            check(sqlite3_step(statement), m_db);
        }
        sqlite3_finalize(statement);
        check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// Both ways write the same batches of 200 in turn, to files of their own, so that disk and cache
// conditions are shared. Counters give each one's rows per second and their ratio.
void BM_AppendSideBySide(benchmark::State& state)
{
    const fs::path storePath = folder() / "append-store.sqlite";
    const fs::path plainPath = folder() / "append-plain.sqlite";
    fs::remove(storePath);
    fs::remove(plainPath);
    EventStore store(storePath);
    PlainInserter plain(plainPath);

    const std::vector<Event> events = batch(0, 200);
    std::vector<PlainRow> rows;
    for (const Event& event : events)
        rows.push_back({&event, JSONValue(event.payload.members()).write().value()});

    using Clock = std::chrono::steady_clock;
    Clock::duration storeTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        const auto a = Clock::now();
        store.append(events);
        const auto b = Clock::now();
        plain.insert(rows);
        const auto c = Clock::now();
        storeTime += b - a;
        plainTime += c - b;
    }
    const double rowsWritten = static_cast<double>(state.iterations()) * 200.0;
    const double storeRate = rowsWritten / std::chrono::duration<double>(storeTime).count();
    const double plainRate = rowsWritten / std::chrono::duration<double>(plainTime).count();
    state.counters["append_rows_per_s"] = storeRate;
    state.counters["plain_rows_per_s"] = plainRate;
    state.counters["append_vs_plain"] = storeRate / plainRate;
}
BENCHMARK(BM_AppendSideBySide)->Unit(benchmark::kMillisecond)->Iterations(300);

// A million events, built once per run by the store itself in large batches.
const fs::path& millionEventDatabase()
{
    static const fs::path path = [] {
        const fs::path file = folder() / "million.sqlite";
        EventStore store(file);
        constexpr std::int64_t chunk = 50'000;
        const std::int64_t oldSpacing = 30 * day / oldEvents;
        const std::int64_t newSpacing = 30 * day / (millionEvents - oldEvents);
        for (std::int64_t first = 0; first < millionEvents; first += chunk) {
            std::vector<Event> events = batch(first, chunk);
            for (std::int64_t i = 0; i < chunk; ++i) {
                const std::int64_t n = first + i;
                events[static_cast<std::size_t>(i)].ts =
                    n < oldEvents ? start + n * oldSpacing : cutOff + (n - oldEvents) * newSpacing;
            }
            store.append(events);
        }
        return file;
    }();
    return path;
}

// One day of recording, an event every 5 s.
constexpr std::int64_t dayEvents = 17'280;

const fs::path& dayDatabase()
{
    static const fs::path path = [] {
        const fs::path file = folder() / "day.sqlite";
        EventStore store(file);
        std::vector<Event> events = batch(0, dayEvents);
        for (std::int64_t i = 0; i < dayEvents; ++i)
            events[static_cast<std::size_t>(i)].ts = start + i * 5000;
        store.append(events);
        return file;
    }();
    return path;
}

// The reference: the rows of the same statement stepped through with every column read as it is
// stored, nothing kept.
std::int64_t plainRead(sqlite3* db, std::int64_t from, std::int64_t to)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db,
              "SELECT id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload\n"
              "FROM events WHERE ts >= ? AND ts < ? AND id > ? ORDER BY ts, id",
              -1, &statement, nullptr),
        db);
    sqlite3_bind_int64(statement, 1, from);
    sqlite3_bind_int64(statement, 2, to);
    sqlite3_bind_int64(statement, 3, 0);
    std::int64_t sum = 0;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column : {0, 1, 2, 6, 9})
            sum += sqlite3_column_int64(statement, column);
        for (int column : {3, 4, 5, 7, 8, 10}) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            const int bytes = sqlite3_column_bytes(statement, column);
            sum += text && bytes > 0 ? text[bytes - 1] + bytes : 0;
        }
    }
    check(result, db);
    sqlite3_finalize(statement);
    return sum;
}

// events() against the plain read of the same rows, turn about, with the resident memory each
// needs at its peak.
void BM_EventsAgainstPlainRead(benchmark::State& state)
{
    const bool wholeMillion = state.range(0) != 0;
    const fs::path& path = wholeMillion ? millionEventDatabase() : dayDatabase();
    const std::int64_t from = wholeMillion ? std::numeric_limits<std::int64_t>::min() : start;
    const std::int64_t to = wholeMillion ? std::numeric_limits<std::int64_t>::max() : start + day;
    EventStore store(path);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), db);

    tessellon::benchmarks::SideBySide measure;
    double eventsMB = 0;
    double heldMB = 0;
    double destroySeconds = 0;
    double copySeconds = 0;
    double referenceSeconds = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const double referenceStart = tessellon::benchmarks::threadSeconds();
        measure.reference([&] { benchmark::DoNotOptimize(plainRead(db, from, to)); });
        referenceSeconds += tessellon::benchmarks::threadSeconds() - referenceStart;
        std::vector<Event> events;
        double held = 0;
        const double peak = tessellon::benchmarks::peakResidentGrowthMB([&] {
            const double before = tessellon::benchmarks::heapInUseMB();
            measure.work([&] { events = store.events(from, to); });
            held = tessellon::benchmarks::heapInUseMB() - before;
        });
        // The first iteration shows it best: later ones reuse memory the allocator kept.
        eventsMB = std::max(eventsMB, peak);
        heldMB = std::max(heldMB, held);
        rows = events.size();
        // The floor of any read that hands back every event whole: making the same events again
        // from memory, without the database (their allocations and the memory they fill).
        {
            const double copyStart = tessellon::benchmarks::threadSeconds();
            std::vector<Event> copy(events);
            benchmark::DoNotOptimize(copy.data());
            copySeconds += tessellon::benchmarks::threadSeconds() - copyStart;
        }
        const double destroyStart = tessellon::benchmarks::threadSeconds();
        events = {};
        destroySeconds += tessellon::benchmarks::threadSeconds() - destroyStart;
    }
    sqlite3_close(db);
    measure.report(state);
    state.counters["copy_vs_reference"] = referenceSeconds > 0 ? copySeconds / referenceSeconds : 0;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["events_peak_rss_MB"] = eventsMB;
    state.counters["events_held_MB"] = heldMB;
    state.counters["freeing_ms"] = destroySeconds * 1e3 / static_cast<double>(state.iterations());
    state.SetLabel(wholeMillion ? "1,000,000 events" : "one day, 17,280 events");
}
BENCHMARK(BM_EventsAgainstPlainRead)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EventsAgainstPlainRead)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The streaming read against the plain read: one event held at a time. The second argument makes
// the visitor read every payload, as the statistics do.
void BM_ScanAgainstPlainRead(benchmark::State& state)
{
    const bool wholeMillion = state.range(0) != 0;
    const bool readsPayloads = state.range(1) != 0;
    const fs::path& path = wholeMillion ? millionEventDatabase() : dayDatabase();
    const std::int64_t from = wholeMillion ? std::numeric_limits<std::int64_t>::min() : start;
    const std::int64_t to = wholeMillion ? std::numeric_limits<std::int64_t>::max() : start + day;
    EventStore store(path);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), db);

    tessellon::benchmarks::SideBySide measure;
    double peakMB = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        measure.reference([&] { benchmark::DoNotOptimize(plainRead(db, from, to)); });
        rows = 0;
        peakMB = std::max(peakMB, tessellon::benchmarks::peakResidentGrowthMB([&] {
            measure.work([&] {
                store.forEachEvent(from, to, std::nullopt, [&](const Event& event) {
                    ++rows;
                    benchmark::DoNotOptimize(event.ts);
                    if (readsPayloads)
                        benchmark::DoNotOptimize(event.payload.size());
                });
            });
        }));
    }
    sqlite3_close(db);
    measure.report(state);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["scan_peak_rss_MB"] = peakMB;
    state.SetLabel(std::string(wholeMillion ? "1,000,000 events" : "one day, 17,280 events")
        + (readsPayloads ? ", payloads read" : ""));
}
BENCHMARK(BM_ScanAgainstPlainRead)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScanAgainstPlainRead)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EventsOverAMillion(benchmark::State& state)
{
    EventStore store(millionEventDatabase());
    const bool payloads = state.range(0) != 0;
    const std::optional<EventStore::Kinds> kinds =
        payloads ? std::nullopt : std::optional<EventStore::Kinds>(EventStore::Kinds{});
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto events = store.events(std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::int64_t>::max(), kinds, 0);
        rows += events.size();
        benchmark::DoNotOptimize(events.data());
    }
    state.SetLabel(payloads ? "with payloads" : "without payloads");
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_EventsOverAMillion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each pass works on a fresh copy, as the first daily pass after a month of recording would;
// the second pass over the same file shows the daily cost once detail is gone.
void BM_ForgetDetail(benchmark::State& state)
{
    const fs::path copy = folder() / "forget.sqlite";
    const bool second = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(copy.string() + suffix);
        fs::copy_file(millionEventDatabase(), copy);
        {
            EventStore store(copy);
            if (second)
                store.forgetDetail(cutOff);
            state.ResumeTiming();
            store.forgetDetail(cutOff);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetLabel(second ? "second pass" : "first pass, 300,000 old of 1,000,000");
}
BENCHMARK(BM_ForgetDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

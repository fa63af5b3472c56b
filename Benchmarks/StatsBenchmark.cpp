// SPDX-License-Identifier: MIT
// The statistics: a month's load over a stored log of 1,000,000 events beside the same query read
// through SQLite's C API; the main thread's longest stall while a model loads and publishes a month,
// beside the same with nothing loading and while another process loads; and one hover over a month's heatmap
// (720 cells) with the repaint it causes, beside painting the same cells straight into an image.
// The database is made once, in a child process, and kept between runs.
#include "ActivitySamples.h"
#include "MainThreadStall.h"
#include "SideBySide.h"
#include "Tessellon/Stats/HeatmapChart.h"
#include "Tessellon/Stats/HeatmapFigures.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/RangeStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

using namespace tessellon;

namespace {

// 2024-09-01 00:00 in Berlin; the log runs 61 days from there.
constexpr std::int64_t logStart = 1725141600000;
constexpr std::size_t eventCount = 1000000;

// The fixture, made on first use and kept between runs.
const std::filesystem::path& database()
{
    static const std::filesystem::path fixture = [] {
        auto path = benchmarks::sampleDatabase("tessellon-stats-benchmark.sqlite", logStart, 61, eventCount);
        return path;
    }();
    return fixture;
}

// The 30 days that end with the 45th of the log, as the month model reads them.
struct Month {
    core::CalendarDays days;
    std::int64_t last = days.addDays(logStart, 44);
    std::int64_t from = days.addDays(last, -29);
    std::int64_t to = days.addDays(last, 1);
};

// The store's own query, every column of every row read, as the event store reads them.
std::size_t readRows(sqlite3* db, std::int64_t from, std::int64_t to)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
            "SELECT id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload"
            " FROM events WHERE ts >= ? AND ts < ? AND id > ? ORDER BY ts, id",
            -1, &statement, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_int64(statement, 1, from);
    sqlite3_bind_int64(statement, 2, to);
    sqlite3_bind_int64(statement, 3, 0);
    std::size_t rows = 0;
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (const int column : {0, 1, 2, 6, 9})
            sum += sqlite3_column_int64(statement, column);
        for (const int column : {3, 4, 5, 7, 8, 10}) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            sum += sqlite3_column_bytes(statement, column);
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum);
    return rows;
}

void BM_MonthLoad(benchmark::State& state)
{
    const Month month;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("open failed");
    benchmarks::SideBySide measure;
    std::size_t rows = 0;
    core::RangeStats figures;
    double peak = 0;
    for (auto _ : state) {
        measure.reference([&] { rows = readRows(db, month.from, month.to); });
        // As the model's load does it: its own connection, opened and closed within.
        peak = std::max(peak, benchmarks::peakResidentGrowthMB([&] {
            measure.work([&] {
                core::EventStore store(database());
                figures = core::loadRange(store, month.from, month.to, month.to, month.days.calendar());
            });
        }));
    }
    sqlite3_close(db);
    measure.report(state);
    state.counters["events"] = static_cast<double>(rows);
    state.counters["spans"] = static_cast<double>(figures.spans.size());
    state.counters["days"] = static_cast<double>(figures.days.size());
    state.counters["peak_growth_MB"] = peak;
}
BENCHMARK(BM_MonthLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The application, timing every event it hands to an object on the main thread: the longest is the
// longest the main thread was busy with one thing.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer took;
        took.start();
        const double cpu = benchmarks::threadSeconds();
        const bool handled = QApplication::notify(receiver, event);
        m_longest = std::max(m_longest, took.nsecsElapsed());
        m_longestCPU = std::max(m_longestCPU, benchmarks::threadSeconds() - cpu);
        --m_depth;
        return handled;
    }

    // The longest event since the last call, in ms of wall time and of the thread's processor time.
    double takeLongestMs() { return double(std::exchange(m_longest, 0)) / 1e6; }
    double takeLongestCPUMs() { return std::exchange(m_longestCPU, 0) * 1e3; }

private:
    int m_depth = 0;
    qint64 m_longest = 0;
    double m_longestCPU = 0;
};

TimedApplication* timedApplication()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

using benchmarks::longestStallMs;

void BM_MainThreadWhileAMonthLoads(benchmark::State& state)
{
    const Month month;
    stats::StatsModel model(stats::StatsModel::Range::month, stats::StatsModel::storeLoader(database(), [&] { return month.to; }),
        [&] { return month.last; });
    double stall = 0;
    double busiest = 0;
    double busiestCPU = 0;
    double idle = 0;
    double idleBusiest = 0;
    double elsewhere = 0;
    double loadMs = 0;
    int loads = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        timedApplication()->takeLongestMs();
        timedApplication()->takeLongestCPUMs();
        // Every reload publishes a month and drops the month before.
        stall = std::max(stall, longestStallMs([&] { model.setDay(month.last); }, [&] { return !model.loading(); }));
        busiest = std::max(busiest, timedApplication()->takeLongestMs());
        busiestCPU = std::max(busiestCPU, timedApplication()->takeLongestCPUMs());
        loadMs += double(took.nsecsElapsed()) / 1e6;
        ++loads;
        // References: the same timer for as long with nothing loading, and while another process
        // loads the same month, so the machine's own stalls show.
        const qint64 loaded = took.elapsed();
        QElapsedTimer waited;
        waited.start();
        idle = std::max(idle, longestStallMs([] {}, [&] { return waited.elapsed() >= loaded; }));
        idleBusiest = std::max(idleBusiest, timedApplication()->takeLongestMs());
        const pid_t child = ::fork();
        if (child == 0) {
            core::EventStore store(database());
            core::loadRange(store, month.from, month.to, month.to, month.days.calendar());
            std::_Exit(0);
        }
        elsewhere = std::max(elsewhere, longestStallMs([] {}, [&] {
            int status = 0;
            return ::waitpid(child, &status, WNOHANG) == child;
        }));
    }
    state.counters["longest_event_ms"] = busiest;
    state.counters["longest_event_cpu_ms"] = busiestCPU;
    state.counters["longest_gap_ms"] = stall;
    state.counters["reference_longest_event_idle_ms"] = idleBusiest;
    state.counters["reference_longest_gap_idle_ms"] = idle;
    state.counters["reference_longest_gap_other_process_ms"] = elsewhere;
    state.counters["reload_to_publish_ms"] = loadMs / loads;
    state.counters["days"] = static_cast<double>(model.days().size());
}
BENCHMARK(BM_MainThreadWhileAMonthLoads)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A month whose every hour from 07:00 to 22:00 holds some activity.
std::shared_ptr<core::RangeStats> busyMonth(const Month& month)
{
    auto figures = std::make_shared<core::RangeStats>();
    for (int i = 0; i < 30; ++i) {
        const std::int64_t day = month.days.addDays(month.from, i);
        figures->days.push_back({day, 0});
        for (int h = 7; h < 22; ++h)
            figures->stats.hours[day + h * 3600000LL] = {((i * 7 + h * 13) % 70) * 60000LL, 0, 0, 0};
    }
    return figures;
}

void BM_HeatmapHover(benchmark::State& state)
{
    const Month month;
    const auto figures = busyMonth(month);
    stats::StatsModel model(
        stats::StatsModel::Range::month, [figures](const stats::StatsModel::LoadRequest&) { return *figures; },
        [&] { return month.last; });
    model.reload();
    while (model.loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new stats::HeatmapChart(model);
    layout->addWidget(chart);
    window.resize(720, chart->height() + 24);
    window.show();
    QApplication::processEvents();

    QImage floor(chart->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<QRectF> cells;
    for (std::size_t row = 0; row < 30; ++row) {
        for (int hour = 0; hour < 24; ++hour)
            cells.push_back(chart->cellRect(row, hour));
    }
    benchmarks::SideBySide measure;
    int step = 0;
    for (auto _ : state) {
        // Work: one pointer move to another cell, then the repaint it asks for, as the window
        // system would get it.
        const QPointF at = chart->cellRect(std::size_t(step * 7 % 30), step * 5 % 24).center();
        ++step;
        measure.work([&] {
            QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
            window.repaint();
        });
        // Reference: the same 720 rounded cells painted into an image, nothing else.
        measure.reference([&] {
            floor.fill(Qt::transparent);
            QPainter painter(&floor);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x2a, 0x78, 0xd6));
            for (const QRectF& cell : cells)
                painter.drawRoundedRect(cell, 2, 2);
        });
    }
    measure.report(state, "us");
    state.counters["cells"] = 720;
    state.counters["tooltip_shown"] = chart->tooltip().isVisible() ? 1 : 0;
}
BENCHMARK(BM_HeatmapHover)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::useBerlinTime();
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

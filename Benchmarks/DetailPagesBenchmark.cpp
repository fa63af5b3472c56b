// SPDX-License-Identifier: MIT
// The statistics detail pages (Daily, When you work, Apps, Sessions) opened in a window that shows,
// over a store of 3,000,000 events in 61 days (BENCHMARK_EVENTS to change): the time until the figures of every model the page
// reloads are in, and the main thread's longest gap between two turns of its loop meanwhile; beside
// them, in the same run, the same loads on the calling thread and the same timer with nothing to
// do; the process's first openings apart. Then a Sessions page of 5,000 stretches scrolled from top to bottom, one repaint per step:
// the longest and the mean frame, beside the same scroll over a column as tall that paints nothing. The
// database is the statistics benchmark's, made once in a child process and kept between runs.
// Before the first opening the pages' first needs are read ahead, as the application does at
// launch; DETAIL_PAGES_UNPREPARED=1 leaves that out, and the first page opened starts it (the
// time until its items are in is given). A page opens as the main window opens it: made
// hidden in the page area in one turn of the loop, put in the area's layout and shown at the next.
// DETAIL_PAGES_FIRST=NAME (trend, hours, apps, sessions) opens that page first in the process;
// with DETAIL_PAGES_FIRST_WINDOW=1 its window shows with it, as the first window after launch (an
// empty window's first frame is given beside it).
// Beside the gap: the longest event the main thread handled meanwhile, and the two turns' own time
// (build, swap).
#include "ActivitySamples.h"
#include "MainThreadStall.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/AppsPage.h"
#include "Tessellon/Stats/SessionsPage.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/TrendPage.h"
#include "Tessellon/Stats/WorkHoursPage.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/RangeStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using namespace tessellon;

namespace {

// 2024-09-01 00:00 in Berlin; the log runs 61 days from there.
constexpr std::int64_t logStart = 1725141600000;

const std::filesystem::path& database()
{
    static const std::filesystem::path fixture = [] {
        const std::size_t count = benchmarks::eventCount(3000000);
        return benchmarks::sampleDatabase("tessellon-detail-pages-benchmark-" + std::to_string(count) + ".sqlite", logStart, 61, count);
    }();
    return fixture;
}

// The 45th day of the log, late in the afternoon.
std::int64_t now()
{
    const core::CalendarDays days;
    return days.addDays(logStart, 44) + 17 * 3600000LL;
}

struct Opening : benchmarks::PageOpening {
    double figuresInMs = 0;
    double builtMs = 0; // until the page's items are in: later than its making when the read-ahead was not done
};

void keepLongest(Opening& kept, const Opening& opening)
{
    kept.PageOpening::keepLongest(opening);
    kept.figuresInMs = std::max(kept.figuresInMs, opening.figuresInMs);
    kept.builtMs = std::max(kept.builtMs, opening.builtMs);
}

benchmarks::TimedApplication& timed()
{
    return *benchmarks::TimedApplication::instance();
}

// Opens the page that `make` builds in the window's page area, in place of the page shown before,
// and waits until each of `models` has published and the page's items are in.
Opening open(const std::function<QScrollArea*(QWidget*)>& make, const std::vector<stats::StatsModel*>& models)
{
    std::vector<int> published(models.size(), 0);
    std::vector<QMetaObject::Connection> connections;
    for (std::size_t i = 0; i < models.size(); ++i)
        connections.push_back(QObject::connect(models[i], &stats::StatsModel::figuresChanged, [&published, i] { ++published[i]; }));
    Opening opening;
    QElapsedTimer took;
    QScrollArea* page = nullptr;
    const auto done = [&] {
        for (int count : published)
            if (count == 0)
                return false;
        return page->widget() != nullptr;
    };
    // Shown before the clocks start: the page is opened in a window already on screen.
    benchmarks::pageArea();
    timed().takeLongestMs();
    timed().takeLongestCpuMs();
    opening.longestGapMs = benchmarks::longestStallMs(
        [&] {
            took.start();
            page = make(&benchmarks::pageArea());
            opening.buildMs = double(took.nsecsElapsed()) / 1e6;
            benchmarks::swapInNextTurn(page, &opening.swapMs);
        },
        [&] {
            if (page->widget() && opening.builtMs == 0)
                opening.builtMs = double(took.nsecsElapsed()) / 1e6;
            if (done() && opening.figuresInMs == 0)
                opening.figuresInMs = double(took.nsecsElapsed()) / 1e6;
            return done();
        },
        &opening.longestGapCpuMs);
    opening.longestEventMs = timed().takeLongestMs();
    opening.longestEventCpuMs = timed().takeLongestCpuMs();
    for (const auto& connection : connections)
        QObject::disconnect(connection);
    return opening;
}

struct Models {
    stats::StatsModel day{stats::StatsModel::Range::day, stats::StatsModel::storeLoader(database(), now), now};
    stats::StatsModel week{stats::StatsModel::Range::week, stats::StatsModel::storeLoader(database(), now), now};
    stats::StatsModel month{stats::StatsModel::Range::month, stats::StatsModel::storeLoader(database(), now), now};
};

// The loads a page starts, one after the other on this thread.
double loadsMs(const std::vector<stats::StatsModel::Range>& ranges)
{
    const std::unique_ptr<icu::Calendar> calendar(core::CalendarDays().calendar().clone());
    const core::CalendarDays days(*calendar);
    const std::function<bool()> never = [] { return false; };
    const auto load = stats::StatsModel::storeLoader(database(), now);
    QElapsedTimer took;
    took.start();
    for (const auto range : ranges) {
        const std::int64_t day = days.startOfDay(now());
        benchmark::DoNotOptimize(load({days.addDays(day, -stats::StatsModel::daysBefore(range)), days.addDays(day, 1), *calendar, never}));
    }
    return double(took.nsecsElapsed()) / 1e6;
}

void BM_OpenDetailPages(benchmark::State& state)
{
    using Range = stats::StatsModel::Range;
    stats::AppIcons icons(nullptr);
    struct Page {
        const char* name;
        std::vector<Range> ranges;
        std::function<QScrollArea*(Models&, QWidget*)> make;
        std::function<std::vector<stats::StatsModel*>(Models&)> models;
        Opening first; // the first opening in this process: fonts, symbols and formats are read then
        Opening kept;
        double reference = 0;
    } pages[] = {
        {"trend_", {Range::month}, [](Models& m, QWidget* area) { return new stats::TrendPage(m.month, area); }, [](Models& m) { return std::vector{&m.month}; }, {}, 0},
        {"hours_", {Range::day, Range::week}, [](Models& m, QWidget* area) { return new stats::WorkHoursPage(m.day, m.week, area); },
            [](Models& m) { return std::vector{&m.day, &m.week}; }, {}, 0},
        {"apps_", {Range::day}, [&icons](Models& m, QWidget* area) { return new stats::AppsPage(m.day, m.week, m.month, &icons, area); },
            [](Models& m) { return std::vector{&m.day}; }, {}, 0},
        {"sessions_", {Range::day}, [&icons](Models& m, QWidget* area) { return new stats::SessionsPage(m.day, &icons, area); },
            [](Models& m) { return std::vector{&m.day}; }, {}, 0},
    };
    // The page the process opens first (DETAIL_PAGES_FIRST=sessions, say): the user's first
    // opening of it after launch, fonts and formats read then.
    if (const QByteArray first = qgetenv("DETAIL_PAGES_FIRST"); !first.isEmpty()) {
        const auto named = std::find_if(std::begin(pages), std::end(pages), [&](const Page& page) { return first + '_' == page.name; });
        if (named != std::end(pages))
            std::rotate(std::begin(pages), named, named + 1);
    }
    double idleGap = 0;
    double idleGapCpu = 0;
    double idleEvent = 0;
    double idleEventCpu = 0;
    int iteration = 0;
    // The models of the page on screen, which goes during the next opening.
    std::unique_ptr<Models> shownModels;
    for (auto _ : state) {
        for (Page& page : pages) {
            auto models = std::make_unique<Models>(); // nothing loaded yet, as when the application has just started
            if (qEnvironmentVariableIsSet("STALL_TRACE_MS"))
                qWarning("opening %s%s", page.name, iteration == 0 ? " (first in process)" : "");
            const Opening opening = open([&](QWidget* area) { return page.make(*models, area); }, page.models(*models));
            if (qEnvironmentVariableIsSet("STALL_TRACE_MS"))
                qWarning("opened: built in %.2f ms, longest gap %.2f ms (%.2f ms on the processor)", opening.buildMs, opening.longestGapMs,
                    opening.longestGapCpuMs);
            // The page before went during the opening; this only makes sure before its models go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            shownModels = std::move(models);
            keepLongest(iteration == 0 ? page.first : page.kept, opening);
            page.reference = std::max(page.reference, loadsMs(page.ranges));
        }
        QElapsedTimer waited;
        timed().takeLongestMs();
        timed().takeLongestCpuMs();
        double gapCpu = 0;
        idleGap = std::max(idleGap, benchmarks::longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= 300; }, &gapCpu));
        idleGapCpu = std::max(idleGapCpu, gapCpu);
        idleEvent = std::max(idleEvent, timed().takeLongestMs());
        idleEventCpu = std::max(idleEventCpu, timed().takeLongestCpuMs());
        ++iteration;
    }
    delete benchmarks::shownPage().data();
    shownModels.reset();
    for (const Page& page : pages) {
        state.counters[std::string(page.name) + "figures_in_ms"] = page.kept.figuresInMs;
        page.kept.report(state, page.name);
        state.counters[std::string(page.name) + "reference_loads_on_one_thread_ms"] = page.reference;
        page.first.report(state, "process_first_" + std::string(page.name));
        state.counters["process_first_" + std::string(page.name) + "built_ms"] = page.first.builtMs;
    }
    state.counters["reference_longest_gap_idle_ms"] = idleGap;
    state.counters["reference_longest_gap_cpu_idle_ms"] = idleGapCpu;
    state.counters["reference_longest_event_idle_ms"] = idleEvent;
    state.counters["reference_longest_event_cpu_idle_ms"] = idleEventCpu;
    state.counters["first_window"] = qEnvironmentVariableIsSet("DETAIL_PAGES_FIRST_WINDOW") ? 1 : 0;
    state.counters["reference_blank_window_first_paint_cpu_ms"] = benchmarks::blankWindowFirstPaintCpuMs(benchmarks::pageHost().size());
}
BENCHMARK(BM_OpenDetailPages)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// A day of `count` stretches of ten seconds each, across eight applications with window titles.
core::RangeStats stretchDay(std::size_t count)
{
    core::RangeStats figures;
    const std::int64_t start = core::CalendarDays().startOfDay(now());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string app = "org.example.App" + std::to_string(i % 8);
        const std::int64_t at = start + std::int64_t(i) * 15000;
        figures.spans.push_back({at, at + 10000, app, "Document " + std::to_string(i), std::nullopt});
        figures.stats.timePerApp[app] += 10000;
    }
    return figures;
}

struct Frames {
    double longestMs = 0;
    double meanMs = 0;
    int over8Ms = 0;
};

// Scrolls `area` from `top` through `steps` steps of 120, repainting each step.
Frames scroll(QScrollArea& area, int top, int steps)
{
    Frames frames;
    double total = 0;
    QScrollBar* bar = area.verticalScrollBar();
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer took;
        took.start();
        bar->setValue(std::min(bar->maximum(), top + i * 120));
        area.viewport()->repaint();
        const double ms = double(took.nsecsElapsed()) / 1e6;
        frames.longestMs = std::max(frames.longestMs, ms);
        frames.over8Ms += ms > 8 ? 1 : 0;
        total += ms;
    }
    frames.meanMs = total / steps;
    return frames;
}

void keep(Frames& kept, const Frames& frames)
{
    kept.longestMs = std::max(kept.longestMs, frames.longestMs);
    kept.meanMs = std::max(kept.meanMs, frames.meanMs);
    kept.over8Ms = std::max(kept.over8Ms, frames.over8Ms);
}

void BM_ScrollStretches(benchmark::State& state)
{
    stats::AppIcons icons(nullptr);
    stats::StatsModel model(stats::StatsModel::Range::day, [](const stats::StatsModel::LoadRequest&) { return stretchDay(5000); }, now);
    Frames stretches;
    Frames blank;
    double opening = 0;
    double firstOpening = 0; // fonts, symbols and formats are read then
    double openingCpu = 0;
    double firstOpeningCpu = 0;
    int iteration = 0;
    // 5,000 rows of 32 make 1,333 steps of 120.
    constexpr int steps = 1340;
    for (auto _ : state) {
        std::unique_ptr<stats::SessionsPage> page;
        bool in = false;
        double swap = 0;
        if (qEnvironmentVariableIsSet("STALL_TRACE_MS"))
            qWarning("opening stretches_5000%s", iteration == 0 ? " (first in process)" : "");
        const auto connection = QObject::connect(&model, &stats::StatsModel::figuresChanged, [&] { in = true; });
        // Shown before the clock starts, as in the openings above: run alone, this benchmark
        // would otherwise count the window's own first expose as the page's.
        benchmarks::pageArea();
        double gapCpu = 0;
        const double gap = benchmarks::longestStallMs(
            [&] {
                QElapsedTimer built;
                built.start();
                page = std::make_unique<stats::SessionsPage>(model, &icons, &benchmarks::pageArea());
                if (qEnvironmentVariableIsSet("STALL_TRACE_MS"))
                    qWarning("built in %.2f ms", double(built.nsecsElapsed()) / 1e6);
                benchmarks::swapInNextTurn(page.get(), &swap);
            },
            [&] { return in && page->widget(); }, &gapCpu);
        if (qEnvironmentVariableIsSet("STALL_TRACE_MS"))
            qWarning("opened: longest gap %.2f ms (%.2f ms on the processor)", gap, gapCpu);
        const bool first = iteration++ == 0;
        double& kept = first ? firstOpening : opening;
        kept = std::max(kept, gap);
        double& keptCpu = first ? firstOpeningCpu : openingCpu;
        keptCpu = std::max(keptCpu, gapCpu);
        QObject::disconnect(connection);
        QApplication::processEvents();
        const int top = page->list()->mapTo(page->widget(), QPoint(0, 0)).y();
        keep(stretches, scroll(*page, top, steps));

        // The same scroll over a column as tall that paints nothing of its own.
        QScrollArea area(&benchmarks::pageHost());
        auto* column = new QWidget;
        column->setFixedSize(page->widget()->size());
        area.setWidget(column);
        area.resize(page->size());
        area.show();
        page.reset();
        QApplication::processEvents();
        keep(blank, scroll(area, top, steps));
    }
    state.counters["stretches_5000_longest_frame_ms"] = stretches.longestMs;
    state.counters["stretches_5000_mean_frame_ms"] = stretches.meanMs;
    state.counters["stretches_5000_frames_over_8ms"] = stretches.over8Ms;
    state.counters["stretches_5000_opening_longest_gap_ms"] = opening;
    state.counters["process_first_stretches_5000_opening_longest_gap_ms"] = firstOpening;
    state.counters["stretches_5000_opening_longest_gap_cpu_ms"] = openingCpu;
    state.counters["process_first_stretches_5000_opening_longest_gap_cpu_ms"] = firstOpeningCpu;
    state.counters["reference_blank_longest_frame_ms"] = blank.longestMs;
    state.counters["reference_blank_mean_frame_ms"] = blank.meanMs;
    state.counters["reference_blank_frames_over_8ms"] = blank.over8Ms;
}
BENCHMARK(BM_ScrollStretches)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::useBerlinTime();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_GB"), status);
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsSet("DETAIL_PAGES_FIRST_WINDOW"))
        benchmarks::holdPageHostUntilFirstPage();
    database();
    if (!qEnvironmentVariableIsSet("DETAIL_PAGES_UNPREPARED")) {
        const QFuture<void> prepared = stats::prepareForPages();
        while (!prepared.isFinished())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stats::finishPreparingForPages();
    return 0;
}

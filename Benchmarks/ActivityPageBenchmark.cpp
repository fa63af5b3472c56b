// SPDX-License-Identifier: MIT
// Opening the Activity page in a window that shows, as the main window opens a page (made hidden in
// one turn of the loop, shown in place of the page before at the next), on a store of one year and
// 3,000,000 events (BENCHMARK_EVENTS to change): the time until its first frame is painted, until
// today's and the year's figures are in, and the main thread's longest event and longest gap
// between two turns of its loop meanwhile (wall and processor time): the process's very first
// opening, later first openings with nothing known of the year, and openings again (the finished
// days kept). Beside it, in the same run: the same two queries on the calling thread, and the same
// timer with nothing to do. Also the whole page painted into a picture beside an empty window of
// the same size. The database is made once, in a child process, and kept between runs. Before the
// first opening the page's first needs are read on a worker, as the application does at launch
// (its time and the main thread's longest gap meanwhile are reported); ACTIVITY_PAGE_UNPREPARED=1
// leaves that out, for a page opened at the very start of a process, which starts it itself (the
// time until the page's items are in is given). ACTIVITY_PAGE_FIRST_WINDOW=1 shows the window with
// the first page, as the first window after launch (an empty window's first frame is given beside
// it). ACTIVITY_PAGE_PICTURE=file.png
// keeps the window as its first opening left it on screen, figures in, to compare builds.
#include "ActivitySamples.h"
#include "MainThreadStall.h"
#include "SideBySide.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/RangeStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

using namespace tessellon;

namespace {

// 2023-09-04 00:00 in Berlin, a Monday; the log runs 365 days from there.
constexpr std::int64_t logStart = 1693778400000;
constexpr int logDays = 365;

// The fixture, made on first use and kept between runs.
const std::filesystem::path& database()
{
    static const std::filesystem::path fixture = [] {
        const std::size_t count = benchmarks::eventCount(3000000);
        return benchmarks::sampleDatabase("tessellon-activity-page-benchmark-" + std::to_string(count) + ".sqlite", logStart, logDays, count);
    }();
    return fixture;
}

// The last day of the log, late in the afternoon.
std::int64_t now()
{
    const core::CalendarDays days;
    return days.addDays(logStart, logDays - 1) + 17 * 3600000LL;
}

using benchmarks::TimedApplication;

TimedApplication* timedApplication()
{
    return TimedApplication::instance();
}

using benchmarks::longestStallMs;

struct Preparation {
    bool done = false;
    double ms = 0;
    double longestGapMs = 0;
};
Preparation preparation;

class QuietShell : public stats::ActivityShell {
public:
    State state() const override { return {}; }
    void turnOnRecording() override {}
    void turnOnLoginItem() override {}
    void dismissLoginNotice() override {}
    void open(Target) override {}
    void explain(const stats::PermissionGap&) override {}
};

struct Opening : benchmarks::PageOpening {
    double firstPaintMs = 0;
    double figuresInMs = 0;
    double builtMs = 0; // until the page's items are in: later than its making when the read-ahead was not done
    double repaintMs = 0; // the whole page painted again into a picture, its figures in
};

// The time to paint the whole window into a picture, the best of five.
double repaintMs(QWidget& window)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer took;
        took.start();
        benchmark::DoNotOptimize(window.grab());
        best = std::min(best, double(took.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Opens the page in the window over `model` and waits until both halves of its figures are in.
Opening open(stats::OverviewModel& model, stats::AppIcons& icons)
{
    static QuietShell shell;
    bool today = false;
    bool days = false;
    const auto a = QObject::connect(&model, &stats::OverviewModel::todayChanged, [&] { today = true; });
    const auto b = QObject::connect(&model, &stats::OverviewModel::daysChanged, [&] { days = true; });
    Opening opening;
    QElapsedTimer took;
    stats::ActivityPage* page = nullptr;
    // Shown before the clocks start: the page is opened in a window already on screen.
    benchmarks::pageArea();
    timedApplication()->takeLongestMs();
    timedApplication()->takeLongestCpuMs();
    timedApplication()->watchPaint();
    opening.longestGapMs = longestStallMs(
        [&] {
            took.start();
            page = new stats::ActivityPage(shell, model, &icons, &benchmarks::pageArea());
            page->hide();
            opening.buildMs = double(took.nsecsElapsed()) / 1e6;
            benchmarks::swapInNextTurn(page, &opening.swapMs);
        },
        [&] {
            if (page->widget() && opening.builtMs == 0)
                opening.builtMs = double(took.nsecsElapsed()) / 1e6;
            if (today && days && opening.figuresInMs == 0)
                opening.figuresInMs = double(took.nsecsElapsed()) / 1e6;
            return today && days && page->widget();
        },
        &opening.longestGapCpuMs);
    opening.longestEventMs = timedApplication()->takeLongestMs();
    opening.longestEventCpuMs = timedApplication()->takeLongestCpuMs();
    opening.firstPaintMs = timedApplication()->firstPaintMs().value_or(-1);
    static bool pictured = false;
    if (const QString picture = qEnvironmentVariable("ACTIVITY_PAGE_PICTURE"); !picture.isEmpty() && !pictured) {
        QWidget& window = benchmarks::pageHost();
        window.screen()->grabWindow(window.winId()).save(picture);
        pictured = true;
    }
    opening.repaintMs = repaintMs(benchmarks::pageHost());
    QObject::disconnect(a);
    QObject::disconnect(b);
    return opening;
}

void report(benchmark::State& state, const std::string& name, const Opening& opening)
{
    opening.report(state, name);
    state.counters[name + "first_paint_ms"] = opening.firstPaintMs;
    state.counters[name + "figures_in_ms"] = opening.figuresInMs;
    state.counters[name + "built_ms"] = opening.builtMs;
    state.counters[name + "repaint_ms"] = opening.repaintMs;
}

void keepLongest(Opening& kept, const Opening& opening)
{
    kept.PageOpening::keepLongest(opening);
    kept.firstPaintMs = std::max(kept.firstPaintMs, opening.firstPaintMs);
    kept.figuresInMs = std::max(kept.figuresInMs, opening.figuresInMs);
    kept.builtMs = std::max(kept.builtMs, opening.builtMs);
    kept.repaintMs = std::max(kept.repaintMs, opening.repaintMs);
}

void BM_OpenActivityPage(benchmark::State& state)
{
    const auto clock = [] { return now(); };
    Opening process; // the first opening in this process: fonts, symbols and formats are read then
    Opening cold;
    Opening warm;
    int iteration = 0;
    double queriesMs = 0;
    double idleGap = 0;
    double idleGapCpu = 0;
    double idleEvent = 0;
    double idleEventCpu = 0;
    double blankRepaint = 0;
    std::size_t days = 0;
    for (auto _ : state) {
        // A model of its own each time: nothing is known of the year yet.
        auto [loadToday, loadDays] = stats::OverviewModel::storeLoaders(database(), clock);
        stats::OverviewModel model(loadToday, loadDays, clock);
        stats::AppIcons icons(nullptr);
        const Opening first = open(model, icons);
        const Opening again = open(model, icons);
        days = model.days().size();
        if (iteration++ == 0)
            process = first;
        else
            keepLongest(cold, first);
        keepLongest(warm, again);

        // References: the two queries alone on this thread, from nothing known; the same timer
        // for as long with nothing to do.
        QElapsedTimer took;
        took.start();
        auto [refToday, refDays] = stats::OverviewModel::storeLoaders(database(), clock);
        const auto calendar = std::unique_ptr<icu::Calendar>(core::CalendarDays().calendar().clone());
        const stats::OverviewRange range = stats::OverviewModel::range(now(), *calendar);
        benchmark::DoNotOptimize(refToday(range.today, range.tomorrow, *calendar));
        benchmark::DoNotOptimize(refDays(range.yearStart, range.tomorrow, *calendar));
        queriesMs = std::max(queriesMs, double(took.nsecsElapsed()) / 1e6);
        const qint64 loaded = qint64(first.figuresInMs) + 1;
        QElapsedTimer waited;
        timedApplication()->takeLongestMs();
        timedApplication()->takeLongestCpuMs();
        double gapCpu = 0;
        idleGap = std::max(idleGap, longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= loaded; }, &gapCpu));
        idleGapCpu = std::max(idleGapCpu, gapCpu);
        idleEvent = std::max(idleEvent, timedApplication()->takeLongestMs());
        idleEventCpu = std::max(idleEventCpu, timedApplication()->takeLongestCpuMs());
        // A window of the same size with nothing in it: what painting that many pixels costs here.
        QWidget blank;
        blank.setAutoFillBackground(true);
        blank.resize(1100, 1000);
        blank.show();
        QApplication::processEvents();
        blankRepaint = std::max(blankRepaint, repaintMs(blank));
    }
    report(state, "process_first_", process);
    report(state, "first_", cold);
    report(state, "again_", warm);
    delete benchmarks::shownPage().data();
    state.counters["reference_queries_on_one_thread_ms"] = queriesMs;
    state.counters["reference_longest_gap_idle_ms"] = idleGap;
    state.counters["reference_longest_gap_cpu_idle_ms"] = idleGapCpu;
    state.counters["reference_longest_event_idle_ms"] = idleEvent;
    state.counters["reference_longest_event_cpu_idle_ms"] = idleEventCpu;
    state.counters["reference_blank_window_repaint_ms"] = blankRepaint;
    state.counters["first_window"] = qEnvironmentVariableIsSet("ACTIVITY_PAGE_FIRST_WINDOW") ? 1 : 0;
    state.counters["reference_blank_window_first_paint_cpu_ms"] = benchmarks::blankWindowFirstPaintCpuMs(benchmarks::pageHost().size());
    state.counters["days"] = double(days);
    state.counters["prepared"] = preparation.done ? 1 : 0;
    state.counters["prepare_on_worker_ms"] = preparation.ms;
    state.counters["prepare_longest_gap_ms"] = preparation.longestGapMs;
}
BENCHMARK(BM_OpenActivityPage)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::useBerlinTime();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_GB"), status);
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsSet("ACTIVITY_PAGE_FIRST_WINDOW"))
        benchmarks::holdPageHostUntilFirstPage();
    database();
    if (!qEnvironmentVariableIsSet("ACTIVITY_PAGE_UNPREPARED")) {
        QElapsedTimer took;
        took.start();
        const QFuture<void> prepared = stats::prepareForPages();
        preparation.longestGapMs = longestStallMs([] {}, [&] {
            if (prepared.isFinished() && preparation.ms == 0)
                preparation.ms = double(took.nsecsElapsed()) / 1e6;
            return prepared.isFinished();
        });
        preparation.done = true;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stats::finishPreparingForPages();
    return 0;
}

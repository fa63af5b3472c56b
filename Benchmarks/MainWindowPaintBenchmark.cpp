// SPDX-License-Identifier: MIT
// The main window opened as the first window after launch: made and presented, then measured until
// it has painted (and 20 ms more): the main thread's longest event and longest gap between two
// turns of its loop, wall and processor time. Beside it, in the same run, the same window opened
// again in the same process (its symbols, fonts and formats read once) and the same timer with
// nothing to do. As in the application, the symbol set has been read by a worker at launch and the
// pages' first needs have been read ahead (MAIN_WINDOW_UNPREPARED=1 leaves the read-ahead out, for
// a window opened at the very start of a process). The data folder is an empty one of its own.
// Then, in a main window already on screen on the General page, the first opening of the Activity
// page and of the Sessions page over a store of a year and 3,000,000 events (BENCHMARK_EVENTS to
// change) that ends today: the main thread's longest gap between two turns of its loop and its
// longest event, processor time, from the click until the page has painted with its figures in.
// The store is made once a day, in a child process, and kept.
// Offscreen by default; QT_QPA_PLATFORM=xcb measures it on the X server of DISPLAY.
#include "ActivitySamples.h"
#include "MainThreadStall.h"
#include "PageStandIns.h"
#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/DataPaths.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace tessellon;

namespace {

// A private home with an empty data folder, no widgets of the user's and none shipped.
struct Home {
    QTemporaryDir folder;
    Home()
    {
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        const std::filesystem::path root = folder.path().toStdString();
        std::filesystem::create_directories(root / "shipped/library");
        std::ofstream(root / "shipped/library.json") << R"({"on": []})";
    }
};

Home& home()
{
    static Home made;
    return made;
}

// What the main window stands on: the island's model, the widget controller and the window's model.
struct Parts {
    app::QtTextMeasurer measurer{[](std::string_view name) { return app::SymbolSet::standard().contains(name); }};
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    bench::PanelOnModel panel{model};
    bench::NoRecorder recorder;
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<app::AppModel> app;

    Parts()
    {
        const std::filesystem::path root = home().folder.path().toStdString();
        defaults = std::make_unique<platform::Defaults>(home().folder.filePath(QStringLiteral("config/tessellon/settings.json")));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((root / "shipped").string()));
        defaults->sync();
        controller = std::make_unique<widgets::WidgetController>(panel, *defaults, root / "shipped", nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(model));
        controller->start({});
        app = std::make_unique<app::AppModel>(*defaults, recorder, *controller, QStringList{});
    }
};

struct Opening {
    double firstPaintMs = 0;
    double longestGapMs = 0;
    double longestGapCpuMs = 0;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;

    void keepLongest(const Opening& other)
    {
        firstPaintMs = std::max(firstPaintMs, other.firstPaintMs);
        longestGapMs = std::max(longestGapMs, other.longestGapMs);
        longestGapCpuMs = std::max(longestGapCpuMs, other.longestGapCpuMs);
        longestEventMs = std::max(longestEventMs, other.longestEventMs);
        longestEventCpuMs = std::max(longestEventCpuMs, other.longestEventCpuMs);
    }
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "first_paint_ms"] = firstPaintMs;
        state.counters[prefix + "longest_gap_ms"] = longestGapMs;
        state.counters[prefix + "longest_gap_cpu_ms"] = longestGapCpuMs;
        state.counters[prefix + "longest_event_ms"] = longestEventMs;
        state.counters[prefix + "longest_event_cpu_ms"] = longestEventCpuMs;
    }
};

// Makes and presents the main window, and waits until it has painted.
Opening open(Parts& parts)
{
    auto& timed = *benchmarks::TimedApplication::instance();
    std::unique_ptr<app::MainWindow> window;
    Opening opening;
    timed.takeLongestMs();
    timed.takeLongestCpuMs();
    timed.watchPaint();
    opening.longestGapMs = benchmarks::longestStallMs(
        [&] {
            window = std::make_unique<app::MainWindow>(*parts.app, *parts.controller, *parts.defaults);
            window->present();
        },
        [&] { return timed.firstPaintMs().has_value(); }, &opening.longestGapCpuMs);
    opening.firstPaintMs = timed.firstPaintMs().value_or(-1);
    opening.longestEventMs = timed.takeLongestMs();
    opening.longestEventCpuMs = timed.takeLongestCpuMs();
    window.reset();
    benchmarks::runLoopFor(20);
    return opening;
}

void BM_MainWindowFirstPaint(benchmark::State& state)
{
    Opening first; // the first window of the process
    Opening again;
    double idleGap = 0;
    double idleGapCpu = 0;
    int iteration = 0;
    for (auto _ : state) {
        Parts parts;
        const Opening opening = open(parts);
        if (iteration++ == 0)
            first = opening;
        else
            again.keepLongest(opening);
        QElapsedTimer waited;
        double gapCpu = 0;
        idleGap = std::max(idleGap, benchmarks::longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= 200; }, &gapCpu));
        idleGapCpu = std::max(idleGapCpu, gapCpu);
    }
    first.report(state, "process_first_");
    again.report(state, "again_");
    state.counters["reference_longest_gap_idle_ms"] = idleGap;
    state.counters["reference_longest_gap_cpu_idle_ms"] = idleGapCpu;
}
BENCHMARK(BM_MainWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// A year of activity that ends today, as the data folder's activity store.
void storeEndingToday()
{
    static const bool linked = [] {
        const core::CalendarDays days;
        const std::int64_t today = days.startOfDay(QDateTime::currentMSecsSinceEpoch());
        const std::int64_t start = days.addDays(today, -364);
        const std::size_t count = benchmarks::eventCount(3000000);
        const auto sample = benchmarks::sampleDatabase("tessellon-main-window-" + std::to_string(count) + "-"
                + std::to_string(start / 86400000) + ".sqlite", start, 365, count);
        std::filesystem::create_directories(core::DataPaths::database().parent_path());
        std::filesystem::remove(core::DataPaths::database());
        std::filesystem::create_symlink(sample, core::DataPaths::database());
        return true;
    }();
    (void)linked;
}

// The main window on screen on the General page, then `page` opened as the user opens it from the
// sidebar, the first time in the window's life; measured until the page has painted and its
// figures are in (and 20 ms more).
benchmarks::PageOpening openInMainWindow(app::AppModel::Page page)
{
    auto& timed = *benchmarks::TimedApplication::instance();
    Parts parts;
    parts.app->setPage(app::AppModel::Page::general);
    app::MainWindow window(*parts.app, *parts.controller, *parts.defaults);
    window.present();
    benchmarks::runLoopFor(300);
    app::MainView& view = *window.view();
    benchmarks::PageOpening opening;
    QElapsedTimer settled;
    timed.takeLongestMs();
    timed.takeLongestCpuMs();
    opening.longestGapMs = benchmarks::longestStallMs(
        [&] {
            timed.watchPaint();
            timespec before{};
            timespec after{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            parts.app->setPage(page);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            // The click's own turn: the sidebar's change and the page made, hidden.
            opening.buildMs = double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
        },
        [&] {
            // The page in place, painted, and no paint or new child for a while: its figures are in.
            if (!view.page() || view.pendingPage() || !timed.firstPaintMs())
                return false;
            if (!settled.isValid())
                settled.start();
            return settled.elapsed() > 1500;
        },
        &opening.longestGapCpuMs);
    opening.longestEventMs = timed.takeLongestMs();
    opening.longestEventCpuMs = timed.takeLongestCpuMs();
    return opening;
}

void BM_FirstOpeningInTheMainWindow(benchmark::State& state, app::AppModel::Page page)
{
    storeEndingToday();
    benchmarks::PageOpening longest;
    for (auto _ : state)
        longest.keepLongest(openInMainWindow(page));
    longest.report(state, "");
}
BENCHMARK_CAPTURE(BM_FirstOpeningInTheMainWindow, Activity, app::AppModel::Page::today)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstOpeningInTheMainWindow, Sessions, app::AppModel::Page::sessions)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a platform is named (QT_QPA_PLATFORM=xcb on an X server, as the application).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    home();
    QThreadPool::globalInstance()->start([] { app::SymbolSet::standard(); });
    QThreadPool::globalInstance()->waitForDone();
    const bool prepared = !qEnvironmentVariableIsSet("MAIN_WINDOW_UNPREPARED");
    if (prepared) {
        const QFuture<void> reading = stats::prepareForPages();
        while (!reading.isFinished())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    benchmark::AddCustomContext("prepared", prepared ? "yes" : "no");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stats::finishPreparingForPages();
    return 0;
}

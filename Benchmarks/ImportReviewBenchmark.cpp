// SPDX-License-Identifier: MIT
// The import review of a shared widget of 4,990 small files (a zip of about 700 KB): from the
// moment its reviewed import is ready, the time until the page has painted and the main thread's
// longest turn meanwhile (and its processor time), then the page scrolled from top to bottom in
// steps of 120 pixels, one repaint per step: the longest and the mean frame, the most processor
// time a frame took, and how many frames took over 8 ms (and over 8 ms of processor time). Beside
// them, in the same run, the same page of a widget of 5 files, the reference. The zip is unpacked and reviewed on a worker first, as the application does; that time
// is given too. The page opens as the main window opens it: made in the page area and shown in one
// turn of the loop, after a first opening that is not counted, as the application has drawn pages
// before it.
#include "MainThreadStall.h"
#include "PageStandIns.h"
#include "Platform/Defaults.h"
#include "Support/ZipMaker.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Import/ImportReviewPage.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tessellon;

namespace {

using bench::NoRecorder;
using bench::PanelOnModel;

const std::string widgetJSON = R"({"id": "many", "name": "Many Files", "description": "A widget of many small files",
    "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})";

// The widget folder on top, then `files` scripts of about 140 bytes each.
std::vector<testing::ZipEntry> entries(int files)
{
    std::vector<testing::ZipEntry> made{{"many/widget.json", widgetJSON}};
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        made.push_back({"many/part-" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n + ".sh",
            "#!/bin/sh\n# Part " + n + " of the widget's work: prints its number and the time.\necho \"part " + n
                + "\" \"$(date +%s)\"\nexit 0\n"});
    }
    return made;
}

// The application's pieces the review page stands on, over a private home.
struct Review {
    QTemporaryDir home;
    app::QtTextMeasurer measurer{[](std::string_view name) { return app::SymbolSet::standard().contains(name); }};
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    PanelOnModel panel{model};
    NoRecorder recorder;
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<app::AppModel> app;
    std::unique_ptr<app::AgentSettings> agents;
    std::unique_ptr<app::ImportFlow> imports;
    double unpackMs = 0;

    explicit Review(int files)
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        const std::filesystem::path root = home.path().toStdString();
        std::filesystem::create_directories(root / "shipped/library");
        std::ofstream(root / "shipped/library.json") << R"({"on": []})";
        defaults = std::make_unique<platform::Defaults>(home.filePath(QStringLiteral("config/tessellon/settings.json")));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((root / "shipped").string()));
        defaults->sync();
        controller = std::make_unique<widgets::WidgetController>(panel, *defaults, root / "shipped", nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(model));
        controller->start({});
        app = std::make_unique<app::AppModel>(*defaults, recorder, *controller, QStringList{});
        agents = std::make_unique<app::AgentSettings>(*defaults);
        std::filesystem::create_directories(root / "imports");
        std::filesystem::permissions(root / "imports", std::filesystem::perms::owner_all);
        imports = std::make_unique<app::ImportFlow>(root / "imports");

        testing::makeZip(root / "shared.zip", entries(files));
        QElapsedTimer took;
        took.start();
        imports->start(root / "shared.zip");
        while (imports->busy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        unpackMs = double(took.nsecsElapsed()) / 1e6;
        if (!imports->pending())
            qFatal("the import failed: %s", qPrintable(imports->problem().value_or(QString())));
    }
};

struct Opening {
    double shownMs = 0;
    double longestGapMs = 0;
    double longestGapCpuMs = 0;
    double longestScrollFrameMs = 0;
    double meanScrollFrameMs = 0;
    double longestScrollFrameCpuMs = 0;
    int scrollFramesOver8Ms = 0;
    int scrollFramesOver8MsCpu = 0;
    int rowsMadeShown = 0;
};

// On a loaded machine a frame's time includes waiting for a processor; its processor time does not.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void keepLongest(Opening& kept, const Opening& opening)
{
    kept.shownMs = std::max(kept.shownMs, opening.shownMs);
    kept.longestGapMs = std::max(kept.longestGapMs, opening.longestGapMs);
    kept.longestGapCpuMs = std::max(kept.longestGapCpuMs, opening.longestGapCpuMs);
    kept.longestScrollFrameMs = std::max(kept.longestScrollFrameMs, opening.longestScrollFrameMs);
    kept.meanScrollFrameMs = std::max(kept.meanScrollFrameMs, opening.meanScrollFrameMs);
    kept.longestScrollFrameCpuMs = std::max(kept.longestScrollFrameCpuMs, opening.longestScrollFrameCpuMs);
    kept.scrollFramesOver8Ms = std::max(kept.scrollFramesOver8Ms, opening.scrollFramesOver8Ms);
    kept.scrollFramesOver8MsCpu = std::max(kept.scrollFramesOver8MsCpu, opening.scrollFramesOver8MsCpu);
    kept.rowsMadeShown = std::max(kept.rowsMadeShown, opening.rowsMadeShown);
}

Opening open(Review& review, bool scroll = true)
{
    auto& timed = *benchmarks::TimedApplication::instance();
    QWidget& host = benchmarks::pageHost();
    std::unique_ptr<app::ImportReviewPage> page;
    Opening opening;
    timed.watchPaint();
    opening.longestGapMs = benchmarks::longestStallMs(
        [&] {
            page = std::make_unique<app::ImportReviewPage>(*review.app, *review.imports, *review.controller, *review.agents,
                nullptr, &host);
            host.layout()->addWidget(page.get());
            page->show();
        },
        [&] { return timed.firstPaintMs().has_value(); }, &opening.longestGapCpuMs);
    opening.shownMs = timed.firstPaintMs().value_or(0);
    opening.rowsMadeShown = int(page->fileRows().size());

    QScrollBar* bar = page->verticalScrollBar();
    double total = 0;
    int steps = 0;
    for (int top = 0; scroll && top < bar->maximum() + 120; top += 120, ++steps) {
        QElapsedTimer took;
        took.start();
        const double cpuBefore = threadCpuMs();
        bar->setValue(std::min(bar->maximum(), top));
        page->viewport()->repaint();
        const double ms = double(took.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuBefore;
        opening.longestScrollFrameCpuMs = std::max(opening.longestScrollFrameCpuMs, cpuMs);
        opening.scrollFramesOver8MsCpu += cpuMs > 8 ? 1 : 0;
        opening.longestScrollFrameMs = std::max(opening.longestScrollFrameMs, ms);
        opening.scrollFramesOver8Ms += ms > 8 ? 1 : 0;
        total += ms;
    }
    opening.meanScrollFrameMs = steps > 0 ? total / steps : 0;
    page.reset();
    benchmarks::runLoopFor(20);
    return opening;
}

// Made at the first run and gone before the application object.
std::unique_ptr<Review> many;
std::unique_ptr<Review> few;

void BM_ImportReview(benchmark::State& state)
{
    if (!many) {
        many = std::make_unique<Review>(4990);
        few = std::make_unique<Review>(5);
        // The application has drawn its other pages before this one: fonts and style are loaded.
        open(*few);
    }
    Opening kept;
    Opening reference;
    for (auto _ : state) {
        keepLongest(kept, open(*many));
        keepLongest(reference, open(*few));
    }
    state.counters["files_4990_unpack_and_review_ms"] = many->unpackMs;
    state.counters["files_4990_shown_ms"] = kept.shownMs;
    state.counters["files_4990_longest_gap_ms"] = kept.longestGapMs;
    state.counters["files_4990_longest_gap_cpu_ms"] = kept.longestGapCpuMs;
    state.counters["files_4990_longest_scroll_frame_ms"] = kept.longestScrollFrameMs;
    state.counters["files_4990_longest_scroll_frame_cpu_ms"] = kept.longestScrollFrameCpuMs;
    state.counters["files_4990_mean_scroll_frame_ms"] = kept.meanScrollFrameMs;
    state.counters["files_4990_scroll_frames_over_8ms"] = kept.scrollFramesOver8Ms;
    state.counters["files_4990_scroll_frames_over_8ms_cpu"] = kept.scrollFramesOver8MsCpu;
    state.counters["files_4990_rows_made_when_shown"] = kept.rowsMadeShown;
    state.counters["reference_files_5_shown_ms"] = reference.shownMs;
    state.counters["reference_files_5_longest_gap_ms"] = reference.longestGapMs;
    state.counters["reference_files_5_longest_gap_cpu_ms"] = reference.longestGapCpuMs;
    state.counters["reference_files_5_longest_scroll_frame_ms"] = reference.longestScrollFrameMs;
}
BENCHMARK(BM_ImportReview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The openings alone, many times over: the spread of the main thread's longest turn, and a
// profile of the page's build (`perf record -g ImportReviewBenchmark --benchmark_filter=Openings`).
void BM_ImportReviewOpenings(benchmark::State& state)
{
    if (!many) {
        many = std::make_unique<Review>(4990);
        few = std::make_unique<Review>(5);
        open(*few, false);
    }
    std::vector<double> manyCpu;
    std::vector<double> fewCpu;
    for (auto _ : state) {
        manyCpu.push_back(open(*many, false).longestGapCpuMs);
        fewCpu.push_back(open(*few, false).longestGapCpuMs);
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["files_4990_longest_gap_cpu_ms_median"] = median(manyCpu);
    state.counters["files_4990_longest_gap_cpu_ms_max"] = *std::max_element(manyCpu.begin(), manyCpu.end());
    state.counters["reference_files_5_longest_gap_cpu_ms_median"] = median(fewCpu);
    state.counters["reference_files_5_longest_gap_cpu_ms_max"] = *std::max_element(fewCpu.begin(), fewCpu.end());
}
BENCHMARK(BM_ImportReviewOpenings)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    many.reset();
    few.reset();
    return 0;
}

// SPDX-License-Identifier: MIT
// The General page opened, then the launcher's shortcut changed twice, on a desktop whose key
// settings answer slowly: `gsettings` and `xfconf-query` stand-ins on PATH that take
// GENERAL_PAGE_DESKTOP_MS (300 by default) each. Measured: the main thread's longest gap between
// two turns of its loop until the page names the clash, and after each change; beside them, in
// the same run, the same programs run in one turn of the main thread (as the page once did for
// every change) and the same timer with nothing to do. Beside them the Privacy and Developer pages
// opened the same way (the Developer page over the shipped widgets): the longest gap until each has
// painted. The first opening of each page in the process is given apart from the later ones. As
// in the application, the symbol set has been read by a worker at launch, the pages' fonts, glyphs
// and formats have been read ahead as the launch does (its longest gap is reported;
// GENERAL_PAGE_UNPREPARED=1 leaves it out, for a page opened at the very start of a process), and
// text drawn, before any page opens.
#include "MainThreadStall.h"
#include "PageStandIns.h"
#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Tessellon/App/Settings/DeveloperPage.h"
#include "Tessellon/App/Settings/PrivacySettings.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"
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
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tessellon;

namespace {

using bench::NoRecorder;
using bench::PanelOnModel;

// A private home, and the desktop's programs standing in on PATH, slow as a loaded desktop's.
struct SlowDesktop {
    QTemporaryDir home;
    SlowDesktop()
    {
        const std::filesystem::path root = home.path().toStdString();
        std::filesystem::create_directories(root / "bin");
        const double seconds = qEnvironmentVariableIntValue("GENERAL_PAGE_DESKTOP_MS") / 1000.0;
        const std::string sleep = "sleep " + std::to_string(seconds > 0 ? seconds : 0.3) + "\n";
        std::ofstream(root / "bin/gsettings") << "#!/bin/sh\n" << sleep << "echo \"org.gnome.desktop.wm.keybindings switch-input-source ['<Primary>space']\"\n";
        std::ofstream(root / "bin/xfconf-query") << "#!/bin/sh\n" << sleep;
        for (const char* name : {"bin/gsettings", "bin/xfconf-query"})
            std::filesystem::permissions(root / name, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray((root / "bin").c_str()) + ':' + qgetenv("PATH"));
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }
};

SlowDesktop& desktop()
{
    static SlowDesktop made;
    return made;
}

struct Page {
    app::QtTextMeasurer measurer{[](std::string_view name) { return app::SymbolSet::standard().contains(name); }};
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    PanelOnModel panel{model};
    NoRecorder recorder;
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<app::AppModel> app;

    // Over no widgets, or over the shipped ones.
    explicit Page(bool shipped = false)
    {
        const std::filesystem::path root = desktop().home.path().toStdString();
        std::filesystem::create_directories(root / "shipped/library");
        std::ofstream(root / "shipped/library.json") << R"({"on": []})";
        const std::filesystem::path widgets = shipped ? std::filesystem::path(SHIPPED_WIDGETS) : root / "shipped";
        defaults = std::make_unique<platform::Defaults>(desktop().home.filePath(QStringLiteral("config/tessellon/settings.json")));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString(widgets.string()));
        defaults->sync();
        controller = std::make_unique<widgets::WidgetController>(panel, *defaults, widgets, nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(model));
        controller->start({});
        controller->setShortcut(spec::KeyCombo::parse("ctrl+space"), widgets::WidgetController::launcherID);
        app = std::make_unique<app::AppModel>(*defaults, recorder, *controller, QStringList{});
    }
};

// The longest gap and the most processor time between two turns, from making a page in the page
// area until `ready` holds and it has painted.
struct Opening {
    double ms = 0;
    double cpuMs = 0;
};

Opening openPage(const std::function<QWidget*()>& make, const std::function<bool(QWidget&)>& ready = {})
{
    auto& timed = *benchmarks::TimedApplication::instance();
    std::unique_ptr<QWidget> page;
    Opening opening;
    timed.watchPaint();
    opening.ms = benchmarks::longestStallMs(
        [&] {
            page.reset(make());
            benchmarks::pageHost().layout()->addWidget(page.get());
            page->show();
        },
        [&] { return timed.firstPaintMs().has_value() && (!ready || ready(*page)); }, &opening.cpuMs);
    page.reset();
    benchmarks::runLoopFor(20);
    return opening;
}

// The first opening in the process apart from the later ones: their median and longest.
void count(benchmark::State& state, const std::string& name, const std::vector<Opening>& openings)
{
    if (openings.size() < 2)
        return;
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (std::size_t i = 1; i < openings.size(); ++i) {
        ms.push_back(openings[i].ms);
        cpuMs.push_back(openings[i].cpuMs);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters[name + "_first_opened_gap_ms"] = openings.front().ms;
    state.counters[name + "_first_opened_gap_cpu_ms"] = openings.front().cpuMs;
    state.counters[name + "_opened_gap_ms_median"] = ms[ms.size() / 2];
    state.counters[name + "_opened_gap_ms_max"] = ms.back();
    state.counters[name + "_opened_gap_cpu_ms_median"] = cpuMs[cpuMs.size() / 2];
    state.counters[name + "_opened_gap_cpu_ms_max"] = cpuMs.back();
}

void BM_OpenGeneralPage(benchmark::State& state)
{
    double changed = 0, changedCpu = 0, inTurn = 0, idle = 0;
    std::vector<Opening> openings;
    for (auto _ : state) {
        Page page;
        app::GeneralSettings* shown = nullptr;
        openings.push_back(openPage([&] { return shown = new app::GeneralSettings(*page.app, *page.controller); },
            [&](QWidget&) { return shown->showsClash(); }));
        // The page stays open while the shortcut changes.
        auto kept = std::make_unique<app::GeneralSettings>(*page.app, *page.controller);
        benchmarks::pageHost().layout()->addWidget(kept.get());
        kept->show();
        benchmarks::runLoopFor(20);
        double cpu = 0;
        for (const char* combo : {"ctrl+alt+space", "ctrl+space"}) {
            bool done = false;
            changed = std::max(changed, benchmarks::longestStallMs([&] {
                page.controller->setShortcut(spec::KeyCombo::parse(combo), widgets::WidgetController::launcherID);
                QTimer::singleShot(0, [&] { done = true; });
            }, [&] { return done; }, &cpu));
            changedCpu = std::max(changedCpu, cpu);
        }
        kept.reset();
        bool read = false;
        inTurn = std::max(inTurn, benchmarks::longestStallMs([&] {
            benchmark::DoNotOptimize(widgets::DesktopShortcuts::read());
            benchmark::DoNotOptimize(widgets::DesktopShortcuts::ulauncherHotkey());
            read = true;
        }, [&] { return read; }));
        QElapsedTimer waited;
        idle = std::max(idle, benchmarks::longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= 100; }));
    }
    count(state, "general", openings);
    state.counters["changed_gap_ms"] = changed;
    state.counters["changed_gap_cpu_ms"] = changedCpu;
    state.counters["programs_in_one_turn_ms"] = inTurn;
    state.counters["idle_gap_ms"] = idle;
}
BENCHMARK(BM_OpenGeneralPage)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_OpenPrivacyAndDeveloperPages(benchmark::State& state)
{
    Page page(true);
    platform::XdgApplications applications;
    app::IslandModel island{page.defaults.get(), page.widths};
    std::vector<Opening> privacy;
    std::vector<Opening> developer;
    for (auto _ : state) {
        privacy.push_back(openPage([&] { return new app::PrivacySettings(*page.app, &applications); }));
        developer.push_back(openPage([&] {
            return new app::DeveloperPage(*page.controller, app::DeveloperParts{island, nullptr, nullptr, applications});
        }));
    }
    count(state, "privacy", privacy);
    count(state, "developer", developer);
}
BENCHMARK(BM_OpenPrivacyAndDeveloperPages)->Unit(benchmark::kMillisecond)->Iterations(16)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    desktop();
    QThreadPool::globalInstance()->start([] { app::SymbolSet::standard(); });
    QThreadPool::globalInstance()->waitForDone();
    double preparedGap = 0;
    double preparedGapCpu = 0;
    const bool prepared = !qEnvironmentVariableIsSet("GENERAL_PAGE_UNPREPARED");
    if (prepared) {
        const QFuture<void> reading = stats::prepareForPages();
        preparedGap = benchmarks::longestStallMs([] {}, [&] { return reading.isFinished(); }, &preparedGapCpu);
    }
    benchmark::AddCustomContext("prepared", prepared ? "yes" : "no");
    benchmark::AddCustomContext("prepare_longest_gap_ms", std::to_string(preparedGap));
    benchmark::AddCustomContext("prepare_longest_gap_cpu_ms", std::to_string(preparedGapCpu));
    // The island and the first page have drawn text before any settings page opens.
    QLabel drawn(QStringLiteral("Today"), &benchmarks::pageHost());
    drawn.show();
    benchmarks::runLoopFor(50);
    drawn.hide();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

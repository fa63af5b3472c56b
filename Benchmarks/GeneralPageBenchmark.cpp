// SPDX-License-Identifier: MIT
// The General page opened, then the launcher's shortcut changed twice, on a desktop whose key
// settings answer slowly: `gsettings` and `xfconf-query` stand-ins on PATH that take
// GENERAL_PAGE_DESKTOP_MS (300 by default) each. Measured: the main thread's longest gap between
// two turns of its loop until the page names the clash, and after each change; beside them, in
// the same run, the same programs run in one turn of the main thread (as the page once did for
// every change) and the same timer with nothing to do.
#include "MainThreadStall.h"
#include "PageStandIns.h"
#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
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
#include <QLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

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

    Page()
    {
        const std::filesystem::path root = desktop().home.path().toStdString();
        std::filesystem::create_directories(root / "shipped/library");
        std::ofstream(root / "shipped/library.json") << R"({"on": []})";
        defaults = std::make_unique<platform::Defaults>(desktop().home.filePath(QStringLiteral("config/tessellon/settings.json")));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((root / "shipped").string()));
        defaults->sync();
        controller = std::make_unique<widgets::WidgetController>(panel, *defaults, root / "shipped", nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(model));
        controller->start({});
        controller->setShortcut(spec::KeyCombo::parse("ctrl+space"), widgets::WidgetController::launcherID);
        app = std::make_unique<app::AppModel>(*defaults, recorder, *controller, QStringList{});
    }
};

void BM_OpenGeneralPage(benchmark::State& state)
{
    double opened = 0, changed = 0, openedCpu = 0, changedCpu = 0, inTurn = 0, idle = 0;
    for (auto _ : state) {
        Page page;
        std::unique_ptr<app::GeneralSettings> shown;
        double cpu = 0;
        opened = std::max(opened, benchmarks::longestStallMs([&] {
            shown = std::make_unique<app::GeneralSettings>(*page.app, *page.controller);
            benchmarks::pageHost().layout()->addWidget(shown.get());
            shown->show();
        }, [&] { return shown->showsClash(); }, &cpu));
        openedCpu = std::max(openedCpu, cpu);
        for (const char* combo : {"ctrl+alt+space", "ctrl+space"}) {
            bool done = false;
            changed = std::max(changed, benchmarks::longestStallMs([&] {
                page.controller->setShortcut(spec::KeyCombo::parse(combo), widgets::WidgetController::launcherID);
                QTimer::singleShot(0, [&] { done = true; });
            }, [&] { return done; }, &cpu));
            changedCpu = std::max(changedCpu, cpu);
        }
        bool read = false;
        inTurn = std::max(inTurn, benchmarks::longestStallMs([&] {
            benchmark::DoNotOptimize(widgets::DesktopShortcuts::read());
            benchmark::DoNotOptimize(widgets::DesktopShortcuts::ulauncherHotkey());
            read = true;
        }, [&] { return read; }));
        QElapsedTimer waited;
        idle = std::max(idle, benchmarks::longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= 100; }));
    }
    state.counters["opened_gap_ms"] = opened;
    state.counters["opened_gap_cpu_ms"] = openedCpu;
    state.counters["changed_gap_ms"] = changed;
    state.counters["changed_gap_cpu_ms"] = changedCpu;
    state.counters["programs_in_one_turn_ms"] = inTurn;
    state.counters["idle_gap_ms"] = idle;
}
BENCHMARK(BM_OpenGeneralPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    desktop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

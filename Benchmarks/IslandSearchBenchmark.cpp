// SPDX-License-Identifier: MIT
// A keystroke in the island's search field: the text changes, the runtime searches 300 loaded
// widgets with 5 commands each (two with a phrase, two without inputs, one that needs an input)
// and 200 applications, the rows are made and the island is laid out again; then the same with
// the first frame after it painted at 2x; and the keystroke on an island that the widget
// controller wires, as in the application. The reference in the same iterations is the bare search core over the
// same widgets and applications. Target: a keystroke under 4 ms, rows' layout included.
#include "SearchLibrary.h"
#include "SideBySide.h"

#include "Support/RuntimeHostsStub.h"

#include "IslandSpec/WidgetSearch.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "TessellonCore/DataPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tessellon;

namespace {

// Someone typing "timer 5", then "play jazz", "mail" and "music app" (applications only), letter
// by letter.
const std::vector<QString>& keystrokes()
{
    static const std::vector<QString> typed = [] {
        std::vector<QString> texts;
        for (const char* words : {"timer 5", "play jazz", "mail", "music app"}) {
            const QString whole = QString::fromUtf8(words);
            for (qsizetype n = 1; n <= whole.size(); ++n)
                texts.push_back(whole.left(n));
        }
        return texts;
    }();
    return typed;
}

using benchmarks::libraryApplications;
using benchmarks::libraryWidgetJSON;

// What every island below is drawn with.
struct IslandParts {
    app::QtTextMeasurer measurer{[](std::string_view name) { return app::SymbolSet::standard().contains(name); }};
    app::GlyphWidths widths{measurer};
    app::ImageStore images;
    app::IslandModel model{nullptr, widths};
};

struct Launcher : IslandParts {
    QTemporaryDir folder;
    widgets::WidgetRuntime runtime{model};
    tessellon::testing::RuntimeHostStub host;
    app::IslandView view{model, images};
    std::vector<spec::WidgetSpec> specs; // the reference's copy
    std::vector<spec::AppEntry> apps = libraryApplications();
    QLineEdit* field = nullptr;

    Launcher()
    {
        const std::filesystem::path root = folder.path().toStdString();
        auto write = [&](const std::string& id, const std::string& json) {
            std::filesystem::create_directories(root / id);
            std::ofstream(root / id / "widget.json") << json;
        };
        write("ai", R"({"id": "ai", "name": "Launcher", "initial": "search", "states": {"search": {"task": true,
            "open": true, "compact": {"leading": {"symbol": "sparkles"}}, "expanded": {"blocks": [{"input": {
            "placeholder": "Search", "search_widgets": true, "do": ["dismiss"]}}]}}}})");
        for (int i = 0; i < benchmarks::libraryWidgetCount; ++i) {
            write("widget-" + std::to_string(i), libraryWidgetJSON(i));
            specs.push_back(spec::WidgetSpec::fromJSON(libraryWidgetJSON(i)));
        }
        host.attach(runtime);
        host.roots = [root] { return std::vector<std::filesystem::path>{root}; };
        auto services = std::make_shared<tessellon::testing::RuntimeServicesStub>();
        services->applications = [apps = apps] { return apps; };
        runtime.setServices(std::move(services));
        runtime.reloadIfChanged(true);
        model.screenWidth = 1000;
        view.resize(1000, 800);
        runtime.open("ai");
        view.settle();
        auto* input = dynamic_cast<app::InputFieldItem*>(view.item("0.input"));
        field = input ? input->searchField() : nullptr;
        // Every row's pictures and fonts once, as after the first few keystrokes of a session.
        for (const QString& text : keystrokes())
            field->setText(text);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// The island as the application wires it: the widget controller answers which widgets are on
// from the settings file (the user switched 30 of them), the widgets are the user's own.
class PanelOnModel final : public widgets::IslandPanel {
public:
    explicit PanelOnModel(app::IslandModel& model) : m_model(model) {}
    app::IslandModel& model() override { return m_model; }
    void takeKeyboardIfNeeded() override {}
    bool hasKeyboard() const override { return true; }
    QString focusedFieldText() const override { return {}; }
    void setShownInCaptures(bool) override {}

private:
    app::IslandModel& m_model;
};

struct WiredLauncher : IslandParts {
    QTemporaryDir home;
    PanelOnModel panel{model};
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<app::IslandView> view;
    QLineEdit* field = nullptr;

    WiredLauncher()
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        const std::filesystem::path shipped = home.filePath(QStringLiteral("shipped")).toStdString();
        auto write = [](const std::filesystem::path& folder, const std::string& json) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "widget.json") << json;
        };
        std::filesystem::create_directories(shipped / "library");
        std::ofstream(shipped / "library.json") << R"({"on": []})";
        write(shipped / "system/ai", R"({"id": "ai", "name": "Launcher", "initial": "search", "states": {"search": {"task": true,
            "open": true, "compact": {"leading": {"symbol": "sparkles"}}, "expanded": {"blocks": [{"input": {
            "placeholder": "Search", "search_widgets": true, "do": ["dismiss"]}}]}}}})");
        for (int i = 0; i < benchmarks::libraryWidgetCount; ++i)
            write(core::DataPaths::widgets() / ("widget-" + std::to_string(i)), libraryWidgetJSON(i));
        defaults = std::make_unique<platform::Defaults>(home.filePath(QStringLiteral("config/tessellon/settings.json")));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString(shipped.string()));
        QMap<QString, bool> switches;
        for (int i = 0; i < 30; ++i)
            switches.insert(QStringLiteral("widget-%1").arg(i * 10), i % 3 != 0);
        defaults->setBoolMap(QStringLiteral("widgetSwitches"), switches);
        defaults->sync();
        auto runtime = std::make_unique<widgets::WidgetRuntime>(model);
        auto services = std::make_shared<tessellon::testing::RuntimeServicesStub>();
        services->applications = [apps = libraryApplications()] { return apps; };
        runtime->setServices(std::move(services));
        controller = std::make_unique<widgets::WidgetController>(panel, *defaults, shipped, nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::move(runtime));
        controller->start({});
        model.screenWidth = 1000;
        view = std::make_unique<app::IslandView>(model, images);
        view->resize(1000, 800);
        controller->runtime().open("ai");
        view->settle();
        auto* input = dynamic_cast<app::InputFieldItem*>(view->item("0.input"));
        field = input ? input->searchField() : nullptr;
        if (field)
            for (const QString& text : keystrokes())
                field->setText(text);
    }
};

// Made at the first benchmark and gone before the application object.
std::unique_ptr<Launcher> shared;

Launcher& launcher()
{
    if (!shared)
        shared = std::make_unique<Launcher>();
    return *shared;
}

void keystrokeToLayout(benchmark::State& state)
{
    Launcher& island = launcher();
    if (!island.field) {
        state.SkipWithError("no search field");
        return;
    }
    benchmarks::SideBySide measure;
    std::size_t next = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        const QString& text = keystrokes()[next++ % keystrokes().size()];
        measure.reference([&] {
            benchmark::DoNotOptimize(spec::searchWidgets(text.trimmed().toStdString(), island.specs, island.apps, 6));
        });
        measure.work([&] { island.field->setText(text); });
        shown += dynamic_cast<app::InputFieldItem*>(island.view.item("0.input"))->rows().size();
    }
    measure.report(state, "ms");
    state.counters["rows"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}
BENCHMARK(keystrokeToLayout)->Unit(benchmark::kMillisecond)->MinTime(2);

void keystrokeToPaintedFrame(benchmark::State& state)
{
    Launcher& island = launcher();
    if (!island.field) {
        state.SkipWithError("no search field");
        return;
    }
    // The island's rectangle with the longest list, at 2x, as a 2x screen shows it.
    island.field->setText(QStringLiteral("t"));
    island.view.settle();
    const QRectF rect = island.view.islandRect();
    QImage image(rect.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    benchmarks::SideBySide measure;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString& text = keystrokes()[next++ % keystrokes().size()];
        measure.reference([&] {
            benchmark::DoNotOptimize(spec::searchWidgets(text.trimmed().toStdString(), island.specs, island.apps, 6));
        });
        measure.work([&] {
            island.field->setText(text);
            // Cleared by hand: QImage::fill hands large images to worker threads.
            std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
            QPainter painter(&image);
            painter.translate(-rect.topLeft());
            island.view.paintIsland(painter);
        });
    }
    measure.report(state, "ms");
}
BENCHMARK(keystrokeToPaintedFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

std::unique_ptr<WiredLauncher> wired;

void keystrokeThroughTheController(benchmark::State& state)
{
    if (!wired)
        wired = std::make_unique<WiredLauncher>();
    if (!wired->field) {
        state.SkipWithError("no search field");
        return;
    }
    const Launcher& island = launcher();
    benchmarks::SideBySide measure;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString& text = keystrokes()[next++ % keystrokes().size()];
        measure.reference([&] {
            benchmark::DoNotOptimize(spec::searchWidgets(text.trimmed().toStdString(), island.specs, island.apps, 6));
        });
        measure.work([&] { wired->field->setText(text); });
    }
    measure.report(state, "ms");
}
BENCHMARK(keystrokeThroughTheController)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("sh.tessellon.app.widgets.runtime.info=false"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wired.reset();
    shared.reset();
    return 0;
}

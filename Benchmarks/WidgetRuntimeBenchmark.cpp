// SPDX-License-Identifier: MIT
// Loading a library of 200 widget folders (each with a widget.json, two scripts and an icon)
// into the runtime, and re-checking the unchanged folders, which many requests force.
// Targets: a forced load under 30 ms, an unchanged re-check under 5 ms.
#include "Support/RuntimeHostsStub.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tessellon;

namespace {

class FixedMeasurer final : public app::TextMeasurer {
public:
    double textWidth(std::string_view text, const app::FontSpec&) const override { return 7.0 * double(text.size()); }
    std::optional<double> symbolWidth(std::string_view, double) const override { return 16.0; }
};

std::filesystem::path library()
{
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellon-bench-XXXXXX").string();
        std::filesystem::path made = ::mkdtemp(pattern.data());
        for (int i = 0; i < 200; ++i) {
            const std::string id = "widget-" + std::to_string(i);
            const auto folder = made / id;
            std::filesystem::create_directories(folder / "scripts");
            std::ofstream(folder / "widget.json") << R"({"id": ")" << id << R"(", "name": "Widget )" << i
                << R"(", "show_when": {"app": "Editor )" << i << R"("}, "initial": "main",
                "watch": [{"script": "scripts/poll.sh", "as": "v)" << i << R"(", "every": 60}],
                "states": {"main": {"compact": {"leading": {"symbol": "bolt"}, "trailing": {"text": "{{ v)" << i
                << R"(.count | 0 }}"}}, "expanded": {"header": {"title": "Widget"}, "blocks": [
                    {"text": "{{ v)" << i << R"(.title | Nothing }}", "style": "title"},
                    {"button": {"label": "Refresh", "do": [{"run": "scripts/refresh.sh", "then": "main"}]}}]},
                  "keys": [{"key": "r", "do": [{"refresh": "scripts/poll.sh"}]}]},
                  "done": {"compact": {"leading": {"symbol": "checkmark"}}}},
                "commands": {"refresh": {"description": "Refresh now", "do": [{"go": "done"}]}}})";
            std::ofstream(folder / "scripts/poll.sh") << "echo '{}'\n";
            std::ofstream(folder / "scripts/refresh.sh") << "echo '{}'\n";
            std::ofstream(folder / "icon.svg") << "<svg/>";
        }
        return made;
    }();
    return root;
}

struct Setup {
    FixedMeasurer measurer;
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    widgets::WidgetRuntime runtime{model};
    tessellon::testing::RuntimeHostStub host;
    Setup()
    {
        host.attach(runtime);
        host.roots = [] { return std::vector<std::filesystem::path>{library()}; };
    }
};

void forcedLoad(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
        setup.runtime.reloadIfChanged(true);
    state.counters["widgets"] = double(setup.runtime.widgets().size());
}
BENCHMARK(forcedLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void unchangedRecheck(benchmark::State& state)
{
    Setup setup;
    setup.runtime.reloadIfChanged(true);
    for (auto _ : state)
        setup.runtime.reloadIfChanged(false);
}
BENCHMARK(unchangedRecheck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("sh.tessellon.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(library());
    return 0;
}

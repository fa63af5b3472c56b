// SPDX-License-Identifier: MIT
// Reading widget files: the readers of actions, commands, key bindings, watches and conditions
// over a parsed document; loading and checking whole files; loading a library of widget folders.
#include "IslandSpec/CommandSpec.h"
#include "IslandSpec/Conditions.h"
#include "IslandSpec/KeySpec.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/Watch.h"
#include "IslandSpec/WidgetSpec.h"
#include "IslandSpec/WidgetSwitches.h"
#include "JSONSamples.h"
#include "TessellonCore/JSONValue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace tessellon::spec;
using tessellon::core::JSONValue;

namespace {

// Everything of the sample that the action, command, key, watch and condition readers read.
std::size_t readBehaviour(const JSONValue& document)
{
    const Reader reader(document);
    std::size_t count = 0;
    if (auto showWhen = reader.member("show_when"))
        count += Conditions::read(*showWhen).fields.size();
    count += reader.required("watch").list(Watch::read).size();
    const Reader commands = reader.required("commands");
    for (const auto& [name, value] : commands.object())
        count += CommandSpec::read(commands.child(name, value)).actions.size();
    const Reader states = reader.required("states");
    for (const auto& [name, value] : states.object()) {
        const Reader state = states.child(name, value);
        if (auto keys = state.member("keys"))
            count += keys->list(KeySpec::read).size();
        if (auto onEnter = state.member("on_enter"))
            count += onEnter->list(Action::read).size();
    }
    return count;
}

void BM_ReadActionsAndCommands(benchmark::State& state)
{
    const JSONValue document = *JSONValue::parse(tessellon::benchmarks::widgetSpecSample());
    for (auto _ : state)
        benchmark::DoNotOptimize(readBehaviour(document));
}

// Reading the bytes of a widget file into a checked record.
void BM_LoadWidgetFile(benchmark::State& state)
{
    const std::string& text = tessellon::benchmarks::widgetSpecSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(WidgetSpec::fromJSON(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same file's parsing alone and reading alone, to tell the two costs apart.
void BM_ParseWidgetFile(benchmark::State& state)
{
    const std::string& text = tessellon::benchmarks::widgetSpecSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(text));
}

void BM_ReadParsedWidgetFile(benchmark::State& state)
{
    const JSONValue document = *JSONValue::parse(tessellon::benchmarks::widgetSpecSample());
    for (auto _ : state)
        benchmark::DoNotOptimize(WidgetSpec::read(Reader(document)));
}

// A library of widget folders on disk, each with its own identifier, the way the runtime finds
// them: every folder's widget.json read from disk and loaded, then the hand-offs between them
// checked and the switches built.
class Library {
public:
    explicit Library(int count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        const std::string& sample = tessellon::benchmarks::widgetSpecSample();
        const std::string id = R"("id": "pomodoro")";
        for (int i = 0; i < count; ++i) {
            const std::string name = "widget" + std::to_string(i);
            std::filesystem::create_directories(m_root / name);
            std::string text = sample;
            text.replace(text.find(id), id.size(), R"("id": ")" + name + "\"");
            std::ofstream(m_root / name / "widget.json", std::ios::binary) << text;
        }
        std::ofstream(m_root / "library.json") << R"({"on": ["widget0", "widget1"]})";
    }
    ~Library()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::size_t load() const
    {
        std::vector<WidgetSpec> widgets;
        for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
            std::ifstream in(entry.path() / "widget.json", std::ios::binary);
            if (!in)
                continue;
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            widgets.push_back(WidgetSpec::fromJSON(text));
        }
        const auto problems = checkHandOffs(widgets);
        const auto switches = WidgetSwitches::load({}, {m_root}, m_root / "library.json");
        return widgets.size() + problems.size() + switches.shipped.size();
    }

private:
    std::filesystem::path m_root;
};

void BM_LoadWidgetFolders(benchmark::State& state)
{
    const Library library(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(library.load());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ReadActionsAndCommands);
BENCHMARK(BM_LoadWidgetFile);
BENCHMARK(BM_ParseWidgetFile);
BENCHMARK(BM_ReadParsedWidgetFile);
BENCHMARK(BM_LoadWidgetFolders)->Arg(200)->Unit(benchmark::kMillisecond);

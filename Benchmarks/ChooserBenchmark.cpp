// SPDX-License-Identifier: MIT
// The widget chooser over 200 widgets: one update per context change, with the context moving
// between front applications and addresses (edges start tasks and fire triggers), and with the
// same context again (nothing changes).
#include "IslandSpec/WidgetChooser.h"
#include "IslandSpec/WidgetSpec.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using tessellon::core::JSONValue;
using tessellon::spec::WidgetChooser;
using tessellon::spec::WidgetSpec;

namespace {

constexpr int widgetCount = 200;
constexpr int contextCount = 16;

std::string app(int n) { return "org.example.app" + std::to_string(n % 40); }

// A mix like a full widgets folder: most widgets follow the front application, some the address
// (patterns), some start as tasks, some fire triggers on the clipboard, some are always on.
std::string widgetJSON(int n)
{
    const std::string id = "widget-" + std::to_string(1000 + n);
    std::string extra;
    bool task = false;
    switch (n % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
        extra = R"("show_when": {"app": ")" + app(n) + R"("})";
        break;
    case 4:
    case 5:
        extra = R"("show_when": {"app": ")" + app(n) + R"(", "url": {"matches": "github\\.com/[^/]+/repo)"
            + std::to_string(n % 8) + R"(/pull/\\d+"}})";
        break;
    case 6:
        extra = R"("show_when": {"idle": false, "title": {"matches": "(?i)meeting )" + std::to_string(n % 5) + R"("}})";
        task = true;
        break;
    case 7:
        extra = R"("triggers": [{"when": {"clipboard.kind": "url"}, "open": "main"},
                                {"when": {"clipboard.kind": "text", "app": ")" + app(n) + R"("}, "open": "main"}])";
        break;
    case 8:
        extra = R"("ambient": true, "priority": )" + std::to_string(n % 7);
        break;
    default:
        extra = R"("show_when": {"tabs.count": )" + std::to_string(n % 6) + R"(, "app": ")" + app(n) + R"("})";
        break;
    }
    return R"({"id": ")" + id + R"(", "initial": "main", "states": {"main": {"task": )" + (task ? "true" : "false")
        + R"(}}, )" + extra + "}";
}

JSONValue context(int n)
{
    return JSONValue::object({
        {"app", app(n * 3)},
        {"url", "https://github.com/acme/repo" + std::to_string(n % 8) + "/pull/" + std::to_string(100 + n)},
        {"title", n % 4 == 0 ? "Meeting " + std::to_string(n % 5) + " notes" : "Untitled"},
        {"idle", false},
        {"clipboard", JSONValue::object({{"kind", n % 3 == 0 ? "url" : "text"}, {"text", "copied"}})},
        {"tabs", JSONValue::object({{"count", n % 6}})},
    });
}

struct Fixture {
    std::vector<WidgetSpec> specs;
    std::vector<const WidgetSpec*> widgets;
    std::vector<JSONValue> contexts;
    std::vector<std::string> order;

    Fixture()
    {
        for (int n = 0; n < widgetCount; ++n)
            specs.push_back(WidgetSpec::fromJSON(widgetJSON(n)));
        for (const auto& spec : specs)
            widgets.push_back(&spec);
        for (int n = 0; n < contextCount; ++n)
            contexts.push_back(context(n));
        for (int n = 0; n < widgetCount; n += 7)
            order.push_back("widget-" + std::to_string(1000 + n));
    }
};

const Fixture& fixture()
{
    static const Fixture shared;
    return shared;
}

void ChooserUpdateChangingContext(benchmark::State& state)
{
    const auto& f = fixture();
    WidgetChooser chooser;
    const std::set<std::string> dismissed{"widget-1004"};
    std::size_t next = 0;
    for (auto _ : state) {
        auto decision = chooser.update(f.widgets, f.contexts[next], dismissed, WidgetChooser::Fallback::automatic(), f.order);
        benchmark::DoNotOptimize(decision);
        next = (next + 1) % f.contexts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChooserUpdateChangingContext);

void ChooserUpdateSameContext(benchmark::State& state)
{
    const auto& f = fixture();
    WidgetChooser chooser;
    for (auto _ : state) {
        auto decision = chooser.update(f.widgets, f.contexts[0], {}, WidgetChooser::Fallback::automatic(), f.order);
        benchmark::DoNotOptimize(decision);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChooserUpdateSameContext);

} // namespace

// SPDX-License-Identifier: MIT
// Rendering a widget's state against its data, which the runtime does on every data change.
#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/JSONValue.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tessellon::spec;
using tessellon::core::JSONValue;

namespace {

// A typical widget with data: compact glyphs, a card with a header, numbers, a chart, bars, a
// list of rows over an array, buttons in a row and labelled keys.
const char* const widgetText = R"({
  "id": "inbox", "initial": "main",
  "states": {
    "main": {
      "compact": {
        "leading": [{"symbol": "tray.fill", "tint": "{{ tint | blue }}"}, {"ring": {"value": "{{ read }}", "max": "{{ total }}"}}],
        "trailing": {"text": "{{ unread }} new"}
      },
      "expanded": {
        "size": "wide",
        "header": {"symbol": "tray.fill", "tint": "{{ tint }}", "title": "Inbox — {{ account.name }}"},
        "blocks": [
          {"text": "{{ unread }} unread of {{ total }}", "style": "title"},
          {"progress": {"value": "{{ read }}", "max": "{{ total }}", "label": "{{ read }} read"}},
          {"sparkline": {"from": "history", "tint": "{{ tint }}"}},
          {"bars": {"from": "days", "value": "{{ item.count }}", "label": "{{ item.day }}"}},
          {"list": {"from": "messages", "limit": 5, "title": "{{ item.subject }}", "subtitle": "{{ item.from }} · {{ item.time }}",
                    "symbol": "{{ item.icon | envelope }}", "do": [{"open_url": "{{ item.url }}"}]}},
          {"row": [
            {"button": {"label": "Mark all read", "symbol": "checkmark", "do": [{"run": "mark.sh", "then": "main"}]}},
            {"button": {"label": "Open", "style": "plain", "do": [{"open_url": "{{ account.url }}"}]}}
          ], "spacing": "tight"},
          {"note": "Updated {{ updated }}"}
        ]
      },
      "keys": [
        {"key": "return", "label": "Open {{ account.name }}", "do": [{"open_url": "{{ account.url }}"}]},
        {"key": "cmd+r", "label": "Mark read", "do": [{"run": "mark.sh"}]},
        {"key": "esc", "do": ["dismiss"]}
      ]
    }
  }
})";

JSONValue sampleData()
{
    JSONValue::Array history;
    for (int i = 0; i < 30; ++i)
        history.emplace_back((i * 37) % 23);
    JSONValue::Array days;
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
        days.push_back(JSONValue::object({{"day", day}, {"count", std::string(day).size() * 3}}));
    JSONValue::Array messages;
    for (int i = 0; i < 40; ++i) {
        messages.push_back(JSONValue::object({{"subject", "Quarterly report, draft " + std::to_string(i)},
            {"from", "Grace Hopper"}, {"time", "09:" + std::to_string(10 + i)},
            {"url", "https://mail.example.org/m/" + std::to_string(1000 + i)}}));
    }
    return JSONValue::object({{"unread", 12}, {"read", 28}, {"total", 40}, {"tint", "orange"},
        {"account", JSONValue::object({{"name", "Work"}, {"url", "https://mail.example.org"}})},
        {"updated", "2 min ago"}, {"history", history}, {"days", days}, {"messages", messages}});
}

void BM_RenderState(benchmark::State& state)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    const JSONValue data = sampleData();
    for (auto _ : state)
        benchmark::DoNotOptimize(render(widget, "main", data));
}

// What the runtime does with each new rendering: compare it with the one shown.
void BM_CompareRenderings(benchmark::State& state)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    const JSONValue data = sampleData();
    const auto shown = render(widget, "main", data);
    const auto next = render(widget, "main", data);
    for (auto _ : state)
        benchmark::DoNotOptimize(shown == next);
}

// A chat card whose blocks come from a panel in the data, read and checked on every render.
void BM_RenderPanelFromData(benchmark::State& state)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(R"({"id": "chat", "initial": "main", "states": {"main": {
        "expanded": {"blocks": [{"markdown": "{{ reply }}"}, {"blocks_from": "panel"}]}}}})");
    const JSONValue data = *JSONValue::parse(R"({"reply": "Here are the **three** files.", "panel": {
        "blocks": [
          {"list": {"from": "files", "title": "{{ item.name }}", "subtitle": "{{ item.size }}", "do": [{"copy": "{{ item.path }}"}]}},
          {"row": [{"button": {"label": "Looks good", "do": [{"reply": "yes"}]}}, {"button": {"label": "No", "style": "plain", "do": [{"reply": "no"}]}}]}
        ],
        "data": {"files": [{"name": "a.txt", "size": "1 KB", "path": "/tmp/a.txt"}, {"name": "b.txt", "size": "2 KB", "path": "/tmp/b.txt"},
                           {"name": "c.txt", "size": "3 KB", "path": "/tmp/c.txt"}]}}})");
    for (auto _ : state)
        benchmark::DoNotOptimize(render(widget, "main", data));
}

} // namespace

BENCHMARK(BM_RenderState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompareRenderings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPanelFromData)->Unit(benchmark::kMicrosecond);

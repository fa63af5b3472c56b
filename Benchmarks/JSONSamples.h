// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessellon::benchmarks {

// A widget file of the size and shape users and agents write.
inline const std::string& widgetFileSample()
{
    static const std::string text = R"({
  "id": "pomodoro",
  "name": "Pomodoro",
  "description": "A focus timer with breaks and a daily count.",
  "icon": "timer",
  "priority": 2,
  "shortcut": "ctrl+opt+p",
  "watch": [
    {"script": "status.sh", "every": 30},
    {"clipboard": true}
  ],
  "show_when": {"running": true},
  "commands": {
    "start": {"description": "Start a focus session", "inputs": {"minutes": {"type": "number", "default": 25}},
              "phrases": ["start {minutes} minutes", "focus for {minutes}"], "do": [{"run": "start.sh"}, {"go": "running"}]},
    "stop": {"description": "Stop the timer", "do": [{"run": "stop.sh"}, {"go": "idle"}]}
  },
  "initial": "idle",
  "states": {
    "idle": {
      "compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "{{count}} today"}},
      "expanded": {"blocks": [
        {"text": "Ready to focus", "style": "title"},
        {"row": [{"button": "25 min", "do": [{"set": {"minutes": 25}}, {"go": "running"}]},
                 {"button": "50 min", "do": [{"set": {"minutes": 50}}, {"go": "running"}]}]},
        {"sparkline": "{{history}}"}
      ]},
      "keys": [{"key": "return", "do": [{"go": "running"}]}, {"key": "esc", "do": ["close"]}]
    },
    "running": {
      "compact": {"leading": {"ring": "{{progress}}"}, "trailing": {"text": "{{remaining}}"}},
      "expanded": {"blocks": [
        {"progress": "{{progress}}", "label": "{{remaining}} left"},
        {"button": "Stop", "do": [{"run": "stop.sh"}, {"go": "idle"}]}
      ]},
      "on_enter": [{"run": "start.sh"}]
    }
  }
})";
    return text;
}

// An activity event payload as stored in the database.
inline const std::string& eventPayloadSample()
{
    static const std::string text =
        R"({"deletes":3,"duration_ms":4210,"keystrokes":118,"source_app":"org.gnome.Terminal","target":"Send button","x":812.5,"y":44})";
    return text;
}

// A protocol message of about 1 MB: a tool result with many activity lines.
inline const std::string& protocolMessageSample()
{
    static const std::string text = [] {
        std::string lines;
        for (int i = 0; lines.size() < 1'000'000; ++i) {
            lines += R"({"type":"text","text":"09:)";
            lines += std::to_string(10 + i % 50);
            lines += R"( org.gnome.Terminal \u2014 \"vim src/main.cpp\" typed 42 keys, clicked \"Save\""},)";
        }
        lines.pop_back();
        return R"({"jsonrpc":"2.0","id":17,"result":{"isError":false,"content":[)" + lines + "]}}";
    }();
    return text;
}

} // namespace tessellon::benchmarks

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

// A complete widget file as users and agents write it: it reads and passes every check.
inline const std::string& widgetSpecSample()
{
    static const std::string text = R"({
  "id": "pomodoro",
  "name": "Pomodoro",
  "description": "A focus timer with breaks and a daily count.",
  "icon": "timer",
  "priority": 2,
  "shortcut": "ctrl+opt+p",
  "show_when": {"pomodoro.running": true, "app.name": {"matches": "^(Code|Terminal)$"}},
  "watch": [
    {"as": "pomodoro", "script": "status.sh", "every": 30},
    {"as": "clip", "script": "clip.sh", "on": ["clipboard", "file:~/.pomodoro"]},
    {"as": "meeting", "calendar": "next"}
  ],
  "commands": {
    "start": {
      "description": "Start a focus session",
      "phrase": "start {minutes} minutes",
      "inputs": {"minutes": {"type": "number", "description": "how long"}, "label": {"type": "string", "optional": true}},
      "do": [{"set": {"minutes": "{{input.minutes}}", "label": "{{input.label | Focus}}"}}, {"run": "start.sh", "then": "running", "else": "idle"}]
    },
    "stop": {"description": "Stop the timer", "do": [{"run": "stop.sh"}, {"go": "idle"}]}
  },
  "triggers": [{"when": {"pomodoro.done": true}, "open": "done"}],
  "initial": "idle",
  "states": {
    "idle": {
      "compact": {"leading": {"symbol": "timer", "tint": "orange"}, "trailing": {"text": "{{count | 0}} today"}},
      "expanded": {
        "header": {"symbol": "timer", "title": "Pomodoro"},
        "blocks": [
          {"text": "Ready to focus", "style": "title"},
          {"row": [
            {"button": {"label": "25 min", "do": [{"set": {"minutes": "25"}}, {"run": "start.sh", "then": "running"}]}},
            {"button": {"label": "50 min", "style": "plain", "do": [{"set": {"minutes": "50"}}, {"run": "start.sh", "then": "running"}]}}
          ], "spacing": "tight"},
          {"sparkline": {"from": "history", "tint": "orange"}},
          {"list": {"from": "sessions", "limit": 3, "title": "{{label}}", "subtitle": "{{minutes}} min", "do": [{"copy": "{{label}}"}]}}
        ]
      },
      "keys": [
        {"key": "return", "label": "Start", "do": [{"run": "start.sh", "then": "running"}]},
        {"key": "esc", "do": ["dismiss"]}
      ]
    },
    "running": {
      "compact": {"leading": [{"ring": {"value": "{{progress}}"}}, {"button": {"symbol": "stop.fill", "do": [{"go": "idle"}]}}], "trailing": {"text": "{{remaining}}"}},
      "expanded": {
        "size": "compact",
        "blocks": [
          {"progress": {"value": "{{elapsed}}", "max": "{{total}}", "label": "{{remaining}} left"}},
          {"button": {"label": "Stop", "do": [{"run": "stop.sh", "then": "idle"}]}}
        ]
      },
      "on_enter": [{"set": {"status": "running"}}],
      "keys": [{"key": "space", "label": "Pause", "do": [{"run": "pause.sh"}]}],
      "task": true
    },
    "done": {
      "compact": {"leading": {"symbol": "checkmark.circle.fill", "tint": "green"}, "trailing": {"text": "Done"}},
      "on_enter": [{"run": "chime.sh"}],
      "dismiss_after": 8,
      "keys": [{"key": "return", "do": [{"go": "idle"}]}]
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

// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetDescriptions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessellon::spec;

namespace {

WidgetSpec widget(const std::string& members)
{
    return WidgetSpec::fromJSON(R"({"initial": "s", "states": {"s": {}}, )" + members + "}");
}

TEST(WidgetDescriptions, DescribesALibrarySortedByIdentifier)
{
    const std::vector<WidgetSpec> library{
        widget(R"("id": "timer", "name": "Timer", "description": "Counts down.", "shortcut": "ctrl+shift+t",
            "commands": {
                "start": {"description": "Starts a countdown",
                          "inputs": {"minutes": {"type": "number", "description": "how long"},
                                     "label": {"type": "string", "optional": true}},
                          "do": ["dismiss"]},
                "cancel": {"do": ["dismiss"]},
                "alarm": {"inputs": {"flag": {"type": "boolean", "optional": true}}, "do": ["dismiss"]}})"),
        widget(R"("id": "bare")"),
        widget(R"("id": "music", "name": "Music", "ambient": true,
            "show_when": {"player.state": "playing", "app": {"matches": "^(spotify|rhythmbox)$"},
                          "site": "a/b", "count": 2, "meta": {"b": true, "a": null}})"),
        widget(R"("id": "clock", "ambient": true, "show_when": {}, "shortcut": "cmd+,")"),
        widget(R"("id": "hidden", "ambient": true, "only_when_opened": true, "show_when": {"x": 1})"),
    };
    EXPECT_EQ(describeWidgets(library),
        "- bare.\n"
        "- clock. Always on. Opens with Super+,.\n"
        "- hidden.\n"
        "- music \"Music\". Shows by itself while app matches \"^(spotify|rhythmbox)$\", count = 2, "
        "meta = {\"a\":null,\"b\":true}, player.state = \"playing\", site = \"a\\/b\".\n"
        "- timer \"Timer\": Counts down. Opens with Ctrl+Shift+T.\n"
        "  - command alarm (flag: boolean?)\n"
        "  - command cancel\n"
        "  - command start (label: string?; minutes: number, how long): Starts a countdown");
}

TEST(WidgetDescriptions, NoWidgetsNoText)
{
    EXPECT_EQ(describeWidgets({}), "");
}

TEST(WidgetDescriptions, AValueWithoutJSONFormIsWrittenAsNothing)
{
    WidgetSpec spec = widget(R"("id": "w", "show_when": {"n": 1})");
    std::get<Conditions::Equals>(spec.conditions->fields[0].condition).value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(describeWidgets({spec}), "- w. Shows by itself while n = .");
}

} // namespace

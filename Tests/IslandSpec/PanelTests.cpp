// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;

namespace {

std::optional<std::string> panelFailure(const std::string& text)
{
    try {
        Panel panel(json(text));
    } catch (const SpecError& error) {
        return error.description();
    }
    return std::nullopt;
}

struct Case {
    const char* name;
    std::string panel;
    std::optional<std::string> failure;
};

class PanelCheck : public ::testing::TestWithParam<Case> {};

TEST_P(PanelCheck, AcceptsOrReportsTheFirstProblem)
{
    EXPECT_EQ(panelFailure(GetParam().panel), GetParam().failure) << GetParam().panel;
}

const std::string onlyReplies = "a shown widget's buttons can only reply, open_url or copy";

INSTANTIATE_TEST_SUITE_P(Panel, PanelCheck,
    ::testing::Values(Case{"WithoutBlocks", R"({"data": {}})", "blocks: missing"},
        Case{"NotAnObject", R"([1])", "expected an object, found an array"},
        Case{"EmptyBlocks", R"({"blocks": []})", std::nullopt},
        Case{"UnreadableBlock", R"({"blocks": ["spacer", "spacer", {"text": 3}]})",
            "blocks[2].text: expected a string, found a number"},
        Case{"SpinnerSecond", R"({"blocks": [{"note": "n"}, "spinner"]})", "blocks[1]: spinner can't go in the expanded body"},
        Case{"InputSecond", R"({"blocks": [{"note": "n"}, {"input": {}}]})", "blocks[1]: input can't go in a shown widget"},
        Case{"InputInRow", R"({"blocks": [{"row": [{"input": {}}]}]})", "blocks[0].row[0]: input can't go in a shown widget"},
        Case{"BlocksFromInStack", R"({"blocks": ["spacer", {"stack": ["spacer", {"blocks_from": "p"}]}]})",
            "blocks[1].stack[1]: blocks_from can't go in a shown widget"},
        Case{"SymbolInRowBeforeInput", R"({"blocks": [{"input": {}}, {"row": [{"symbol": "bolt"}]}]})",
            "blocks[1].row[0]: symbol can't go in the expanded body"},
        Case{"InputBeforeRunAction", R"({"blocks": [{"button": {"do": [{"run": "x.sh"}]}}, {"input": {}}]})",
            "blocks[1]: input can't go in a shown widget"},
        Case{"ReplyThenRun", R"({"blocks": [{"button": {"do": [{"reply": "ok"}, {"run": "x.sh"}]}}]})",
            "blocks[0].button.do[1]: " + onlyReplies},
        Case{"CopyOnly", R"({"blocks": [{"button": {"label": "Copy", "do": [{"copy": "x"}]}}]})", std::nullopt},
        Case{"OpenURL", R"({"blocks": [{"button": {"do": [{"open_url": "https://example.org"}]}}]})", std::nullopt},
        Case{"ListGo", R"({"blocks": ["spacer", "spacer", "spacer", {"list": {"from": "x", "title": "t", "do": [{"go": "a"}]}}]})",
            "blocks[3].list.do[0]: " + onlyReplies},
        Case{"SliderSet", R"({"blocks": [{"slider": {"value": "1", "max": "2", "on_change": [{"set": {"a": "1"}}]}}]})",
            "blocks[0].slider.on_change[0]: " + onlyReplies},
        Case{"SwatchesInRowDismiss", R"({"blocks": [{"row": [{"swatches": {"from_image": "a.png", "on_click": ["dismiss"]}}]}]})",
            "blocks[0].row[0].swatches.on_click[0]: " + onlyReplies},
        Case{"Spacer", R"({"blocks": ["spacer"]})", std::nullopt},
        Case{"Symbol", R"({"blocks": [{"symbol": "bolt"}]})", "blocks[0]: symbol can't go in the expanded body"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Panel, KeepsDataOrStartsFromEmptyObject)
{
    EXPECT_EQ(Panel(json(R"({"blocks": [], "data": 5})")).data, JSONValue(5));
    EXPECT_EQ(Panel(json(R"({"blocks": [], "data": {"x": [1]}})")).data, json(R"({"x": [1]})"));
    EXPECT_EQ(Panel(json(R"({"blocks": []})")).data, json("{}"));
    EXPECT_EQ(Panel(json(R"({"blocks": [], "data": null})")).data, json("{}"));
    EXPECT_EQ(Panel(json(R"({"blocks": ["spacer", {"note": "{{ x }}"}]})")).blocks.size(), 2u);
}

} // namespace

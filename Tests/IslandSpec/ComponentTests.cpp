// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WidgetSpec.h"

using namespace tessellon::spec;
using tessellon::testing::json;
using tessellon::testing::loadFailure;

namespace {

// A widget whose one state, main, is the given object.
std::string withState(const std::string& state)
{
    return R"({"id": "w", "initial": "main", "states": {"main": )" + state + "}}";
}

std::string withBlock(const std::string& block)
{
    return withState(R"({"expanded": {"blocks": [)" + block + "]}}");
}

struct Case {
    const char* name;
    std::string document;
    std::optional<std::string> failure;
};

class ComponentRead : public ::testing::TestWithParam<Case> {};

TEST_P(ComponentRead, LoadsOrReportsTheFirstProblem)
{
    EXPECT_EQ(loadFailure(GetParam().document), GetParam().failure) << GetParam().document;
}

const std::string block0 = "states.main.expanded.blocks[0]";

INSTANTIATE_TEST_SUITE_P(Component, ComponentRead,
    ::testing::Values(Case{"SpacerWord", withBlock(R"("spacer")"), std::nullopt},
        Case{"OtherWord", withBlock(R"("symbol")"), block0 + ": unknown component: symbol"},
        Case{"SpinnerAsObject", withBlock(R"({"spinner": true})"), block0 + ": unknown component: spinner"},
        Case{"EmptyObject", withBlock(R"({})"), block0 + ": unknown component: (empty)"},
        Case{"Number", withBlock(R"(3)"), block0 + ": expected an object, found a number"},
        Case{"BarsBeforeText", withBlock(R"({"text": "t", "bars": {}})"), block0 + ".bars.from: missing"},
        Case{"NullTextKindSkipped", withBlock(R"({"symbol": null, "text": "t", "style": "caption"})"), std::nullopt},
        Case{"TextKindOfWrongType", withBlock(R"({"note": 5})"), block0 + ".note: expected a string, found a number"},
        Case{"NullObjectKind", withBlock(R"({"progress": null, "text": "t"})"), block0 + ".progress: expected an object, found null"},
        Case{"ListWithoutTitle", withBlock(R"({"list": {"from": "items"}})"), block0 + ".list.title: missing"},
        Case{"SliderWithoutMax", withBlock(R"({"slider": {"value": "1"}})"), block0 + ".slider.max: missing"},
        Case{"SwatchesWithoutImage", withBlock(R"({"swatches": {"on_click": []}})"), block0 + ".swatches.from_image: missing"},
        Case{"UnknownTextStyle", withBlock(R"({"text": "t", "style": "Title"})"), block0 + ".style: unknown style: Title"},
        Case{"NullStyleIsDefault", withBlock(R"({"text": "t", "style": null})"), std::nullopt},
        Case{"UnknownImageSize", withBlock(R"({"image": "a.png", "size": "huge"})"), block0 + ".size: unknown size: huge"},
        Case{"RingSizeInsideRing", withBlock(R"({"ring": {"value": "1", "size": "banner"}})"), block0 + ".ring.size: unknown size: banner"},
        Case{"ButtonOptionsInsideButton", withBlock(R"({"button": {"label": "Go", "style": "loud"}})"),
            block0 + ".button.style: unknown style: loud"},
        Case{"StyleBesideButtonIgnored", withBlock(R"({"button": {"label": "Go"}, "style": "loud"})"), std::nullopt},
        Case{"UnknownSpacing", withBlock(R"({"row": [], "spacing": "wide"})"), block0 + ".spacing: unknown spacing: wide"},
        Case{"RowOfObject", withBlock(R"({"row": {"text": "t"}})"), block0 + ".row: expected an array, found an object"},
        Case{"ChildFailure", withBlock(R"({"stack": ["spacer", {"row": [{"bars": {"from": 1}}]}]})"),
            block0 + ".stack[1].row[0].bars.from: expected a string, found a number"},
        Case{"ButtonAction", withBlock(R"({"button": {"label": "x", "do": [{"beep": 1}]}})"),
            block0 + ".button.do[0]: unknown action: beep"},
        Case{"SliderCondition", withBlock(R"({"slider": {"value": "1", "max": "2", "ticking_when": {"p": {"matches": "["}}}})"),
            block0 + ".slider.ticking_when.p.matches: invalid regex: ["},
        Case{"VisibleWhenBesideAnyKind",
            withBlock(R"({"button": {"label": "Join"}, "visible_when": {"link": {"matches": "\\S"}}}, {"row": [], "visible_when": {"on": true}})"),
            std::nullopt},
        Case{"VisibleWhenCondition", withBlock(R"({"note": "n", "visible_when": {"p": {"matches": "["}}})"),
            block0 + ".visible_when.p.matches: invalid regex: ["},
        Case{"VisibleWhenOfWrongType", withBlock(R"({"note": "n", "visible_when": true})"),
            block0 + ".visible_when: expected an object, found a boolean"},
        Case{"KeyVisibleWhenCondition", withState(R"({"keys": [{"key": "return", "do": [], "visible_when": {"p": {"matches": "("}}}]})"),
            "states.main.keys[0].visible_when.p.matches: invalid regex: ("},
        Case{"FractionalLimit", withBlock(R"({"list": {"from": "i", "title": "t", "limit": 2.5}})"),
            block0 + ".list.limit: expected an integer, found 2.5"},
        Case{"EmptyObjectKinds",
            withBlock(R"({"tessellons": {}}, {"equalizer": {}}, {"button": {}}, {"input": {}})"), std::nullopt},
        Case{"SymbolInBody", withBlock(R"({"symbol": "star"})"), block0 + ": symbol can't go in the expanded body"},
        Case{"SpinnerInBody", withBlock(R"("spacer", "spinner")"),
            "states.main.expanded.blocks[1]: spinner can't go in the expanded body"},
        Case{"KeycapNestedInBody", withBlock(R"({"stack": [{"text": "a"}, {"row": ["spacer", {"keycap": "K"}]}]})"),
            block0 + ".stack[1].row[1]: keycap can't go in the expanded body"},
        Case{"ReadBeforeBodyCheck", withBlock(R"({"symbol": "star"}, {"bars": {}})"),
            "states.main.expanded.blocks[1].bars.from: missing"},
        Case{"UnknownCardSize", withState(R"({"expanded": {"size": "Wide"}})"), "states.main.expanded.size: unknown size: Wide"},
        Case{"CompactSymbol", withState(R"({"compact": {"leading": {"symbol": "star"}, "trailing": "spinner"}})"), std::nullopt},
        Case{"CompactList", withState(R"({"compact": {"leading": [{"symbol": "star"}, {"text": "1"}]}})"), std::nullopt},
        Case{"CompactListSpacer", withState(R"({"compact": {"leading": [{"symbol": "star"}, "spacer"]}})"),
            "states.main.compact.leading[1]: spacer can't go in a compact slot"},
        Case{"CompactSymbolButton", withState(R"({"compact": {"trailing": {"button": {"symbol": "", "do": []}}}})"), std::nullopt},
        Case{"CompactLabelledButton", withState(R"({"compact": {"trailing": {"button": {"symbol": "x", "label": ""}}}})"),
            "states.main.compact.trailing: button can't go in a compact slot"},
        Case{"CompactListComponent", withState(R"({"compact": {"trailing": {"list": {"from": "a", "title": "b"}}}})"),
            "states.main.compact.trailing: list can't go in a compact slot"},
        Case{"CompactListWithBadElement", withState(R"({"compact": {"leading": [{"symbol": "star"}, {"beep": 1}]}})"),
            "states.main.compact.leading: expected an object, found an array"},
        Case{"CompactWord", withState(R"({"compact": {"leading": "star"}})"), "states.main.compact.leading: unknown component: star"},
        Case{"StateOpenAsText", withState(R"({"open": "yes"})"), "states.main.open: expected a boolean, found a string"},
        Case{"StateDismissAsText", withState(R"({"dismiss_after": "5"})"),
            "states.main.dismiss_after: expected a number, found a string"},
        Case{"StateKeysAsObject", withState(R"({"keys": {}})"), "states.main.keys: expected an array, found an object"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Component, ReadsDefaultsAndLayout)
{
    const auto widget = WidgetSpec::fromJSON(withBlock(
        R"({"ring": {"value": "{{v}}"}}, {"list": {"from": "items", "title": "{{name}}"}}, {"input": {}},
           {"row": [{"image": "a.png"}], "align": "center"})"));
    const auto& blocks = widget.states.at("main").expanded->blocks;
    ASSERT_EQ(blocks.size(), 4u);
    const auto& ring = std::get<Component::Ring>(blocks[0].payload);
    EXPECT_EQ(ring.max, "1");
    EXPECT_EQ(ring.size, Rendered::ChartSize::medium);
    EXPECT_EQ(std::get<Component::ListSpec>(blocks[1].payload).limit, 5);
    const auto& input = std::get<Component::Input>(blocks[2].payload);
    EXPECT_EQ(input.placeholder, "");
    EXPECT_TRUE(input.actions.empty());
    EXPECT_FALSE(input.searchesWidgets);
    const auto& row = std::get<Component::Row>(blocks[3].payload);
    EXPECT_EQ(row.layout, (Rendered::Layout{Rendered::Layout::Align::center, Rendered::Layout::Spacing::normal}));
    EXPECT_EQ(row.children.at(0).kindWord(), "image");
}

TEST(Component, CompactListBecomesOneGroupInOrder)
{
    const auto widget = WidgetSpec::fromJSON(withState(R"({"compact": {"leading": [{"symbol": "a"}, {"text": "b"}], "trailing": []}})"));
    const auto& compact = *widget.states.at("main").compact;
    const auto& group = std::get<Component::Group>(compact.leading->payload);
    ASSERT_EQ(group.items.size(), 2u);
    EXPECT_EQ(group.items[0].kind(), Component::Kind::symbol);
    EXPECT_EQ(group.items[1].kind(), Component::Kind::text);
    EXPECT_TRUE(std::get<Component::Group>(compact.trailing->payload).items.empty());
}

TEST(Component, KindWordsAreTheKeysOfWidgetFiles)
{
    EXPECT_EQ(Component{Component::BlocksFrom{"p"}}.kindWord(), "blocks_from");
    EXPECT_EQ(Component{Component::Group{}}.kindWord(), "group");
    EXPECT_EQ(Component{Component::Spacer{}}.kindWord(), "spacer");
    EXPECT_EQ(Component{Component::ListSpec{}}.kindWord(), "list");
    EXPECT_EQ(Component{Component::SliderSpec{}}.kindWord(), "slider");
}

TEST(Component, CheckBodyReportsThePathBelowTheGivenOne)
{
    const std::vector<Component> blocks{Component{Component::Spacer{}},
        Component{Component::Row{{Component{Component::Text{}}, Component{Component::Symbol{"s", {}}}}, {}}}};
    try {
        Component::checkBody(blocks, {Key{"blocks"}});
        FAIL() << "accepted a symbol in a row";
    } catch (const ReadFailure& failure) {
        EXPECT_EQ(SpecError(failure).description(), "blocks[1].row[1]: symbol can't go in the expanded body");
    }
    EXPECT_NO_THROW(Component::checkBody({Component{Component::Spacer{}}, Component{Component::Button{}}}, {}));
}

} // namespace

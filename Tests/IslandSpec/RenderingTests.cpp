// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Rendering.h"
#include "IslandSpec/Templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;

namespace {

using Block = Rendered::Block;

Component component(const std::string& text)
{
    const JSONValue value = json(text);
    return Component::read(Reader(value));
}

Action copy(std::string text)
{
    return Action{Action::Copy{std::move(text)}};
}

Block textBlock(std::string text)
{
    return Block{Block::Text{std::move(text), Rendered::TextStyle::body, {}, {}, Rendered::Truncation::tail}};
}

const char* const sampleData = R"({
  "name": "Ada", "done": 3, "all": 4, "empty": "", "on": true, "tint": "orange",
  "series": [1, "2", "x", true, null, 3.5],
  "mixed": ["3", 4, "x", false],
  "people": [{"name": "a", "count": 2}, {"name": "b", "count": "1e999"}],
  "eight": [1, 2, 3, 4, 5, 6, 7, 8],
  "three": ["x", "y", "z"],
  "item": "kept"
})";

// --- compact glyphs -----------------------------------------------------------------------------

struct RenderingGlyphCase {
    const char* name;
    std::string component;
    Glyph glyph;
};

class CompactGlyph : public ::testing::TestWithParam<RenderingGlyphCase> {};

TEST_P(CompactGlyph, RendersAgainstData)
{
    EXPECT_EQ(render(component(GetParam().component), json(sampleData)), GetParam().glyph) << GetParam().component;
}

INSTANTIATE_TEST_SUITE_P(Rendering, CompactGlyph,
    ::testing::Values(
        RenderingGlyphCase{"SymbolEmptyTintStays", R"({"symbol": "bolt.{{ name }}", "tint": "{{ empty }}"})",
            Glyph{Glyph::Symbol{"bolt.Ada", ""}}},
        RenderingGlyphCase{"Keycap", R"({"keycap": "{{ name }}"})", Glyph{Glyph::Keycap{"Ada"}}},
        RenderingGlyphCase{"TextIgnoresStyle", R"({"text": "Hi {{ name }}", "style": "title", "tint": "red"})",
            Glyph{Glyph::Text{"Hi Ada"}}},
        RenderingGlyphCase{"LogoEmptyTintDropped", R"({"tessellons": {"tint": "{{ missing }}"}})", Glyph{Glyph::Tessellons{}}},
        RenderingGlyphCase{"LogoTint", R"({"tessellons": {"tint": "{{ tint }}"}})", Glyph{Glyph::Tessellons{"orange"}}},
        RenderingGlyphCase{"Ring", R"({"ring": {"value": "{{ done }}", "max": "{{ all }}", "tint": "{{ empty }}"}})",
            Glyph{Glyph::Ring{0.75, ""}}},
        RenderingGlyphCase{"Sparkline", R"({"sparkline": {"from": "series"}})", Glyph{Glyph::Sparkline{{1, 2, 3.5}, {}}}},
        RenderingGlyphCase{"ImageEmptyTintDropped", R"({"image": "{{ name }}.png", "tint": "{{ empty }}"})",
            Glyph{Glyph::Image{"Ada.png", {}}}},
        RenderingGlyphCase{"ButtonActionsUnfilled", R"({"button": {"symbol": "{{ name }}", "do": [{"copy": "{{ name }}"}]}})",
            Glyph{Glyph::Button{"Ada", {copy("{{ name }}")}}}},
        RenderingGlyphCase{"ButtonWithoutSymbol", R"({"button": {"label": "Go"}})", Glyph{Glyph::Button{"", {}}}},
        RenderingGlyphCase{"EqualizerWithoutConditionsActive", R"({"equalizer": {}})", Glyph{Glyph::Equalizer{true, {}}}},
        RenderingGlyphCase{"EqualizerConditionsHold", R"({"equalizer": {"active_when": {"on": false}, "tint_from_image": "{{ empty }}"}})",
            Glyph{Glyph::Equalizer{false, ""}}},
        RenderingGlyphCase{"Spinner", R"("spinner")", Glyph{Glyph::Spinner{}}},
        RenderingGlyphCase{"CardOnlyKindIsEmptyText", R"({"note": "{{ name }}"})", Glyph{Glyph::Text{""}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CompactGlyph, GroupsBuiltInCodeStayNested)
{
    const Component inner{Component::Group{{component(R"({"text": "{{ name }}"})")}}};
    const Component outer{Component::Group{{component(R"({"keycap": "k"})"), inner}}};
    const Glyph expected{Glyph::Group{{Glyph{Glyph::Keycap{"k"}}, Glyph{Glyph::Group{{Glyph{Glyph::Text{"Ada"}}}}}}}};
    EXPECT_EQ(render(outer, json(sampleData)), expected);
    EXPECT_EQ(render(Component{Component::Group{}}, json(sampleData)), Glyph{Glyph::Group{}});
}

// --- card blocks --------------------------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::string component;
    Block block;
};

class BodyBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BodyBlock, RendersAgainstData)
{
    EXPECT_EQ(renderBlock(component(GetParam().component), json(sampleData)), GetParam().block)
        << GetParam().component;
}

Block progress(double fraction)
{
    return Block{Block::Progress{fraction, {}, {}}};
}

Block slider(double value, double max)
{
    return Block{Rendered::Slider{value, max, false, {}, {}, {}}};
}

Block bars(std::vector<Rendered::Bar> values)
{
    return Block{Block::Bars{std::move(values), {}}};
}

INSTANTIATE_TEST_SUITE_P(Rendering, BodyBlock,
    ::testing::Values(
        BlockCase{"Text", R"({"text": "{{ name }}", "style": "mono", "tint": "{{ empty }}", "lines": 2, "truncate": "middle"})",
            Block{Block::Text{"Ada", Rendered::TextStyle::mono, "", 2, Rendered::Truncation::middle}}},
        BlockCase{"TextZeroLinesIsOne", R"({"text": "t", "lines": 0})",
            Block{Block::Text{"t", Rendered::TextStyle::body, {}, 1, Rendered::Truncation::tail}}},
        BlockCase{"MarkdownNegativeLinesIsOne", R"({"markdown": "*{{ name }}*", "lines": -3})",
            Block{Block::Markdown{"*Ada*", 1}}},
        BlockCase{"MarkdownWithoutLines", R"({"markdown": "m"})", Block{Block::Markdown{"m", {}}}},
        BlockCase{"Note", R"({"note": "{{ name }}"})", Block{Block::Note{"Ada"}}},
        BlockCase{"Code", R"({"code": "{{ missing | none }}"})", Block{Block::Code{"none"}}},
        BlockCase{"LogoEmptyTintDropped", R"({"tessellons": {"tint": "{{ empty }}"}})", Block{Block::Tessellons{}}},
        BlockCase{"Ring", R"({"ring": {"value": "{{ done }}", "max": "{{ all }}", "label": "{{ empty }}", "size": "large"}})",
            Block{Block::Ring{0.75, {}, "", Rendered::ChartSize::large}}},
        BlockCase{"RingMissingMax", R"({"ring": {"value": "3", "max": "{{ missing }}"}})",
            Block{Block::Ring{0, {}, {}, Rendered::ChartSize::medium}}},
        BlockCase{"ProgressShare", R"({"progress": {"value": "3", "max": "4"}})", progress(0.75)},
        BlockCase{"ProgressAboveOne", R"({"progress": {"value": "5", "max": "4"}})", progress(1)},
        BlockCase{"ProgressNegative", R"({"progress": {"value": "-2", "max": "4"}})", progress(0)},
        BlockCase{"ProgressMaxZero", R"({"progress": {"value": "3", "max": "0"}})", progress(0)},
        BlockCase{"ProgressLeadingSpace", R"({"progress": {"value": " 3", "max": "4"}})", progress(0)},
        BlockCase{"ProgressTrailingSpace", R"({"progress": {"value": "3 ", "max": "4"}})", progress(0)},
        BlockCase{"ProgressEmpty", R"({"progress": {"value": "{{ empty }}", "max": "4"}})", progress(0)},
        BlockCase{"ProgressExponentAndSign", R"({"progress": {"value": "3e0", "max": "+4"}})", progress(0.75)},
        BlockCase{"ProgressDefaultMax", R"({"progress": {"value": "0.5"}})", progress(0.5)},
        BlockCase{"ProgressInfinity", R"({"progress": {"value": "inf", "max": "4"}})", progress(0)},
        BlockCase{"Sparkline", R"({"sparkline": {"from": "series", "tint": "{{ tint }}"}})",
            Block{Block::Sparkline{{1, 2, 3.5}, "orange"}}},
        BlockCase{"SparklinePathNotFilled", R"({"sparkline": {"from": "{{ name }}"}})", Block{Block::Sparkline{{}, {}}}},
        BlockCase{"BarsFromElements", R"({"bars": {"from": "mixed"}})", bars({{"", 3}, {"", 4}, {"", 0}, {"", 0}})},
        BlockCase{"BarsWithItemScope", R"({"bars": {"from": "people", "value": "{{ item.count }}", "label": "{{ item.name }}/{{ name }}"}})",
            bars({{"a/Ada", 2}, {"b/Ada", 0}})},
        BlockCase{"BarsNotAnArray", R"({"bars": {"from": "name"}})", bars({})},
        BlockCase{"ImageDropsTint", R"({"image": "{{ name }}.png", "size": "banner", "tint": "red"})",
            Block{Block::Image{"Ada.png", Rendered::ImageSize::banner}}},
        BlockCase{"Swatches", R"({"swatches": {"from_image": "{{ name }}.jpg", "on_click": [{"copy": "{{ hex }}"}]}})",
            Block{Block::Swatches{"Ada.jpg", {copy("{{ hex }}")}}}},
        BlockCase{"SliderUnclamped", R"({"slider": {"value": "{{ done }}0", "max": "{{ done }}", "format": "{{ name }}%"}})",
            Block{Rendered::Slider{30, 3, false, "{{ name }}%", {}, {}}}},
        BlockCase{"SliderNoNumbers", R"({"slider": {"value": "x", "max": "{{ missing }}"}})", slider(0, 0)},
        BlockCase{"SliderOverflow", R"({"slider": {"value": "1e999", "max": "nan"}})", slider(0, 0)},
        BlockCase{"SliderHexadecimal", R"({"slider": {"value": "0x10", "max": "1e2"}})", slider(16, 100)},
        BlockCase{"SliderTicking", R"({"slider": {"value": "1", "max": "2", "ticking_when": {"on": true}, "tint_from_image": "{{ empty }}", "on_change": ["dismiss"]}})",
            Block{Rendered::Slider{1, 2, true, {}, {Action{Action::Dismiss{}}}, ""}}},
        BlockCase{"ButtonTexts", R"({"button": {"symbol": "{{ empty }}", "label": "{{ empty }}", "image": "{{ name }}", "tint": "{{ empty }}", "style": "plain", "size": "large", "do": [{"copy": "{{ name }}"}]}})",
            Block{Block::Button{"", "", {copy("{{ name }}")}, Rendered::ButtonStyle::plain, Rendered::ButtonSize::large, "Ada", {}}}},
        BlockCase{"ButtonTint", R"({"button": {"tint": "{{ tint }}"}})",
            Block{Block::Button{{}, {}, {}, Rendered::ButtonStyle::filled, Rendered::ButtonSize::regular, {}, "orange"}}},
        BlockCase{"EqualizerActiveByDefault", R"({"equalizer": {}})", Block{Block::Equalizer{true, {}}}},
        BlockCase{"EqualizerConditions", R"({"equalizer": {"active_when": {"name": {"matches": "^A"}}}})",
            Block{Block::Equalizer{true, {}}}},
        BlockCase{"Input", R"({"input": {"placeholder": "Ask {{ name }}", "search_widgets": true, "do": [{"reply": "{{ text }}"}]}})",
            Block{Block::Input{"Ask Ada", {Action{Action::Reply{"{{ text }}"}}}, true}}},
        BlockCase{"RowOfChildren", R"({"row": [{"note": "{{ name }}"}, "spacer"], "align": "center", "spacing": "loose"})",
            Block{Block::Row{{Block{Block::Note{"Ada"}}, Block{Block::Spacer{}}},
                Rendered::Layout{Rendered::Layout::Align::center, Rendered::Layout::Spacing::loose}}}},
        BlockCase{"StackDefaults", R"({"stack": []})", Block{Block::Stack{{}, Rendered::Layout{}}}},
        BlockCase{"CompactOnlyKindIsEmptyText", R"({"symbol": "bolt"})", textBlock("")},
        BlockCase{"SpinnerIsEmptyText", R"("spinner")", textBlock("")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(BodyBlock, CompactOnlyKeycapAndGroupAreEmptyText)
{
    EXPECT_EQ(renderBlock(component(R"({"keycap": "k"})"), json("{}")), textBlock(""));
    EXPECT_EQ(renderBlock(Component{Component::Group{}}, json("{}")), textBlock(""));
}

TEST(BodyBlock, NonFiniteNumbersInDataCountAsNoNumber)
{
    JSONValue::Array series{1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    const JSONValue data = JSONValue::object({{"series", series}});
    EXPECT_EQ(renderBlock(component(R"({"sparkline": {"from": "series"}})"), data), (Block{Block::Sparkline{{1}, {}}}));
    const Block rendered = renderBlock(component(R"({"bars": {"from": "series"}})"), data);
    EXPECT_EQ(rendered, bars({{"", 1}, {"", 0}, {"", 0}}));
    // A rendering must equal itself, or the island would take it up again on every render.
    EXPECT_EQ(rendered, renderBlock(component(R"({"bars": {"from": "series"}})"), data));
}

// --- list rows ----------------------------------------------------------------------------------

struct RenderingListCase {
    const char* name;
    std::string list;
    std::vector<std::string> titles;
};

class ListRows : public ::testing::TestWithParam<RenderingListCase> {};

TEST_P(ListRows, TakesUpToLimitElements)
{
    const Block block = renderBlock(component(R"({"list": )" + GetParam().list + "}"), json(sampleData));
    std::vector<std::string> titles;
    for (const auto& row : std::get<Block::List>(block.payload).rows)
        titles.push_back(row.title.str());
    EXPECT_EQ(titles, GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(Rendering, ListRows,
    ::testing::Values(RenderingListCase{"LimitFiveOfEight", R"({"from": "eight", "limit": 5, "title": "{{ item }}"})", {"1", "2", "3", "4", "5"}},
        RenderingListCase{"DefaultLimitFive", R"({"from": "eight", "title": "{{ item }}"})", {"1", "2", "3", "4", "5"}},
        RenderingListCase{"LimitZero", R"({"from": "eight", "limit": 0, "title": "{{ item }}"})", {}},
        RenderingListCase{"NegativeLimit", R"({"from": "eight", "limit": -1, "title": "{{ item }}"})", {}},
        RenderingListCase{"ShorterThanLimit", R"({"from": "three", "limit": 5, "title": "{{ item }}"})", {"x", "y", "z"}},
        RenderingListCase{"NotAnArray", R"({"from": "name", "title": "{{ item }}"})", {}},
        RenderingListCase{"MissingPath", R"({"from": "nowhere", "title": "{{ item }}"})", {}},
        RenderingListCase{"WidgetDataStillReachable", R"({"from": "three", "limit": 1, "title": "{{ name }}: {{ item }}"})", {"Ada: x"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ListRows, CarryTheirElementAndTheListActions)
{
    const JSONValue data = json(sampleData);
    const Block block = renderBlock(
        component(R"({"list": {"from": "people", "title": "{{ item.name }}", "subtitle": "{{ item.count }}", "symbol": "{{ empty }}", "do": [{"copy": "{{ item.name }}"}]}})"),
        data);
    const std::vector<Rendered::ListRow> expected{
        {"a", "2", {}, "", json(R"({"name": "a", "count": 2})"), {copy("{{ item.name }}")}},
        {"b", "1e999", {}, "", json(R"({"name": "b", "count": "1e999"})"), {copy("{{ item.name }}")}},
    };
    EXPECT_EQ(std::get<Block::List>(block.payload).rows, expected);
    // The widget's own "item" is shadowed only inside the rows.
    EXPECT_EQ(*data["item"], JSONValue("kept"));
}

TEST(ListRows, DataThatIsNoObjectGivesRowsWithoutItem)
{
    const Block block = renderBlock(component(R"({"list": {"from": "", "title": "[{{ item }}]"}})"), json(R"(["a", "b"])"));
    const auto& rows = std::get<Block::List>(block.payload).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "[]");
    EXPECT_EQ(rows[1].item, JSONValue("b"));
}

class ItemScopeTemplates : public ::testing::TestWithParam<std::string> {};

// Rows and bars must fill exactly as if the whole data, with "item" set, were filled.
TEST_P(ItemScopeTemplates, FillAsAgainstTheWholeDataWithItem)
{
    const JSONValue data = json(R"({"name": "Ada", "first name": "Grace", "a": "A", "\u00e9": "E", "list": ["p", "q"],
        "people": [{"name": "n1"}], "item": "old", " a": "spaced"})");
    JSONValue scope = data;
    scope.object()->insert_or_assign("item", json(R"({"name": "n1"})"));
    const std::string expected = fill(GetParam(), scope);

    JSONValue::Object list{{"from", "people"}, {"title", GetParam()}};
    const Block rows = renderBlock(Component::read(Reader(JSONValue::object({{"list", list}}))), data);
    EXPECT_EQ(std::get<Block::List>(rows.payload).rows.at(0).title, expected) << GetParam();

    JSONValue::Object barsSpec{{"from", "people"}, {"label", GetParam()}, {"value", "{{ name }}"}};
    const Block bars = renderBlock(Component::read(Reader(JSONValue::object({{"bars", barsSpec}}))), data);
    EXPECT_EQ(std::get<Block::Bars>(bars.payload).bars.at(0).label, expected) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Rendering, ItemScopeTemplates,
    ::testing::Values("{{ item.name }}", "{{ name }}: {{ item.name }}", "{{ .item.name }}", "{{ ..name }}",
        "{{ name|x }}", "{{ name \t | x }}", "{{ first name }}", "{{ a\u00a0}}", "{{\u00a0name }}", "{{ \u00e9 }}",
        "{{ . }}", "{{ . a }}", "{{ }}", "{{{ name }}", "{{ name } }}", "{{ a | {{ name }} }}", "{{ item", "{{",
        "x {{ list.1 }} y", "{{\tname\n}}", "{{ item }}", "{{ missing | {{ a }}"));

// --- whole states -------------------------------------------------------------------------------

const char* const widgetText = R"({
  "id": "w", "initial": "main",
  "states": {
    "main": {
      "compact": {"leading": [{"symbol": "bolt"}, {"text": "{{ name }}"}], "trailing": {"ring": {"value": "{{ done }}", "max": "{{ all }}"}}},
      "expanded": {
        "size": "wide",
        "header": {"symbol": "{{ empty }}", "tint": "{{ empty }}", "title": "{{ empty }}"},
        "blocks": [
          {"note": "before"},
          {"blocks_from": "panel"},
          {"blocks_from": "missing"},
          {"blocks_from": "broken"},
          {"row": [{"blocks_from": "panel"}]},
          {"note": "after"}
        ]
      },
      "keys": [
        {"key": "cmd+o", "label": "Open {{ name }}", "when": "{{ x }}", "do": [{"copy": "{{ name }}"}]},
        {"key": "esc", "do": ["dismiss"]}
      ]
    },
    "bare": {},
    "tinted": {"expanded": {"header": {"tint": "{{ tint }}", "image": "{{ missing }}"}}}
  }
})";

const char* const stateData = R"({
  "name": "Ada", "done": 1, "all": 2, "empty": "", "tint": "red", "x": 2,
  "panel": {"blocks": [{"text": "x is {{ x }}"}, {"button": {"label": "Copy", "do": [{"copy": "{{ x }}"}]}}], "data": {"x": 1}},
  "broken": {"blocks": [{"input": {}}]}
})";

TEST(RenderState, RendersCompactCardAndKeys)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    const auto rendered = render(widget, "main", json(stateData));
    ASSERT_TRUE(rendered);

    const Glyph leading{Glyph::Group{{Glyph{Glyph::Symbol{"bolt", {}}}, Glyph{Glyph::Text{"Ada"}}}}};
    EXPECT_EQ(rendered->leading, leading);
    EXPECT_EQ(rendered->trailing, (Glyph{Glyph::Ring{0.5, {}}}));

    const std::vector<Block> panelBlocks{
        Block{Block::Text{"x is 1", Rendered::TextStyle::body, {}, {}, Rendered::Truncation::tail}},
        Block{Block::Button{{}, "Copy", {copy("{{ x }}")}, Rendered::ButtonStyle::filled, Rendered::ButtonSize::regular, {}, {}}},
    };
    std::vector<Block> blocks{Block{Block::Note{"before"}}};
    blocks.insert(blocks.end(), panelBlocks.begin(), panelBlocks.end());
    blocks.push_back(Block{Block::Row{{Block{Block::Stack{panelBlocks, Rendered::Layout{}}}}, Rendered::Layout{}}});
    blocks.push_back(Block{Block::Note{"after"}});
    const Rendered::Expanded card{Rendered::Size::wide, "", {}, {}, "", blocks};
    EXPECT_EQ(rendered->expanded, card);

    const std::vector<Rendered::Key> keys{
        {*KeyCombo::parse("cmd+o"), "Open Ada", "{{ x }}", {copy("{{ name }}")}},
        {*KeyCombo::parse("esc"), {}, {}, {Action{Action::Dismiss{}}}},
    };
    EXPECT_EQ(rendered->keys, keys);
}

TEST(RenderState, MissingStateGivesNothingAndBareStateGivesEmptyRendering)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    EXPECT_EQ(render(widget, "nowhere", json(stateData)), std::nullopt);
    EXPECT_EQ(render(widget, "bare", json(stateData)), Rendered{});
}

TEST(RenderState, HeaderKeepsPresentTextsAndDropsEmptyTint)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    const auto rendered = render(widget, "tinted", json(stateData));
    ASSERT_TRUE(rendered && rendered->expanded);
    EXPECT_EQ(*rendered->expanded, (Rendered::Expanded{Rendered::Size::regular, {}, "", "red", {}, {}}));
}

TEST(RenderState, SameDataRendersEqual)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(widgetText);
    const JSONValue data = json(stateData);
    EXPECT_EQ(render(widget, "main", data), render(widget, "main", data));
    JSONValue changed = data;
    changed.object()->insert_or_assign("done", 2);
    EXPECT_NE(render(widget, "main", data), render(widget, "main", changed));
}

// A component or key binding with "visible_when" is there exactly while its conditions hold in the
// data of this rendering: the same state gains and loses it as the data changes, in the card's
// body, inside a row, in a compact slot, in a panel, and among the keys.
TEST(RenderState, VisibleWhenFollowsTheDataOfEachRendering)
{
    const WidgetSpec widget = WidgetSpec::fromJSON(R"({
      "id": "w", "initial": "main",
      "states": {"main": {
        "compact": {"leading": {"symbol": "video", "visible_when": {"link": {"matches": "\\S"}}}, "trailing": {"text": "t"}},
        "expanded": {"blocks": [
          {"note": "always"},
          {"row": [{"button": {"label": "Join", "do": [{"open_url": "{{ link }}"}]}}, "spacer"], "visible_when": {"link": {"matches": "\\S"}}},
          {"row": [{"text": "a"}, {"text": "b", "visible_when": {"on": true}}]},
          {"blocks_from": "panel"}
        ]},
        "keys": [
          {"key": "return", "label": "Join", "visible_when": {"link": {"matches": "\\S"}}, "do": [{"open_url": "{{ link }}"}]},
          {"key": "esc", "do": ["dismiss"]}
        ]
      }}
    })");
    const std::string panel = R"("panel": {"blocks": [{"note": "p", "visible_when": {"x": 1}}], "data": {"x": 1}})";
    const Block join{Block::Row{{Block{Block::Button{{}, "Join", {Action{Action::OpenURL{"{{ link }}"}}},
                                       Rendered::ButtonStyle::filled, Rendered::ButtonSize::regular, {}, {}}},
                                   Block{Block::Spacer{}}},
        Rendered::Layout{}}};
    const auto keyLabels = [](const Rendered& rendered) {
        std::vector<std::string> labels;
        for (const auto& key : rendered.keys)
            labels.push_back(key.combo.text() + (key.label ? " " + key.label->str() : std::string()));
        return labels;
    };
    const struct {
        const char* name;
        std::string data;
        bool link;
        std::size_t rowTexts;
        std::size_t panelBlocks;
    } cases[] = {
        {"a link", R"({"link": "https://meet.example.com/a", "on": true, )" + panel + "}", true, 2, 1},
        {"no link", R"({"on": false, "panel": {"blocks": [{"note": "p", "visible_when": {"x": 1}}], "data": {"x": 2}}})", false, 1, 0},
        {"an empty link", R"({"link": " ", "on": "true", )" + panel + "}", false, 1, 1},
        {"a link that is no text", R"({"link": 1})", false, 1, 0},
        {"data that is no object", R"([1])", false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rendered = render(widget, "main", json(c.data));
        ASSERT_TRUE(rendered && rendered->expanded);
        const auto& blocks = rendered->expanded->blocks;
        EXPECT_EQ(blocks.front(), Block{Block::Note{"always"}});
        EXPECT_EQ(std::count(blocks.begin(), blocks.end(), join), c.link ? 1 : 0);
        EXPECT_EQ(blocks.size(), (c.link ? 3u : 2u) + c.panelBlocks);
        const auto& row = std::get<Block::Row>(blocks[c.link ? 2 : 1].payload);
        EXPECT_EQ(row.children.size(), c.rowTexts);
        EXPECT_EQ(rendered->leading.has_value(), c.link);
        EXPECT_TRUE(rendered->trailing.has_value());
        const std::vector<std::string> keys = c.link ? std::vector<std::string>{"return Join", "esc"} : std::vector<std::string>{"esc"};
        EXPECT_EQ(keyLabels(*rendered), keys);
    }
}

// --- panels in data -----------------------------------------------------------------------------

struct PanelDataCase {
    const char* name;
    std::string data;
    std::size_t blocks;
};

class BlocksFromData : public ::testing::TestWithParam<PanelDataCase> {};

TEST_P(BlocksFromData, AddsPanelBlocksOrNone)
{
    EXPECT_EQ(renderBlocks(component(R"({"blocks_from": "panel"})"), json(GetParam().data)).size(), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(Rendering, BlocksFromData,
    ::testing::Values(PanelDataCase{"ValidPanel", R"({"panel": {"blocks": ["spacer", {"note": "n"}]}})", 2},
        PanelDataCase{"EmptyPanel", R"({"panel": {"blocks": []}})", 0},
        PanelDataCase{"Missing", R"({})", 0},
        PanelDataCase{"NotAnObject", R"({"panel": "spacer"})", 0},
        PanelDataCase{"WithoutBlocks", R"({"panel": {"data": {}}})", 0},
        PanelDataCase{"RefusedAction", R"({"panel": {"blocks": [{"button": {"do": [{"run": "x.sh"}]}}]}})", 0},
        PanelDataCase{"NestedPanelRefused", R"({"panel": {"blocks": [{"blocks_from": "panel"}]}})", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(BlocksFromData, OtherComponentsGiveOneBlock)
{
    EXPECT_EQ(renderBlocks(component(R"({"note": "n"})"), json("{}")), std::vector<Block>{Block{Block::Note{"n"}}});
}

} // namespace

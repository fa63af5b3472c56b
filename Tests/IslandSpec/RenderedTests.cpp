// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Glyph.h"
#include "IslandSpec/Rendered.h"
#include "IslandSpec/UnicodeText.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>
#include <vector>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;

namespace {

Action copyAction(std::string text)
{
    return Action{Action::Copy{std::move(text)}};
}

Glyph group(std::vector<Glyph> members)
{
    return Glyph{Glyph::Group{std::move(members)}};
}

Glyph textGlyph(std::string text)
{
    return Glyph{Glyph::Text{std::move(text)}};
}

// --- texts --------------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
};

class CanonicalText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanonicalText, ComparesByCanonicalEquivalenceAndHashesAlike)
{
    const UnicodeText a(GetParam().a);
    const UnicodeText b(GetParam().b);
    EXPECT_EQ(a == b, GetParam().equal);
    EXPECT_EQ(b == a, GetParam().equal);
    if (GetParam().equal) {
        EXPECT_EQ(a.hash(), b.hash());
    }
    // The bytes are kept as given.
    EXPECT_EQ(a.str(), GetParam().a);
}

INSTANTIATE_TEST_SUITE_P(Rendered, CanonicalText,
    ::testing::Values(TextCase{"SameAscii", "Ada", "Ada", true}, TextCase{"OtherAscii", "Ada", "ada", false},
        TextCase{"Empty", "", "", true}, TextCase{"EmptyAndSpace", "", " ", false},
        TextCase{"ComposedAndDecomposed", "caf\u00e9", "cafe\u0301", true},
        TextCase{"KelvinSignAndK", "\u212a", "K", true}, TextCase{"GreekQuestionMarkAndSemicolon", "\u037e", ";", true},
        TextCase{"CombiningMarksReordered", "a\u0323\u0307", "a\u0307\u0323", true},
        TextCase{"HangulSyllableAndJamo", "\ud55c", "\u1112\u1161\u11ab", true},
        TextCase{"CompatibilityIsNotCanonical", "\ufb01", "fi", false},
        TextCase{"DifferentAccents", "\u00e9", "\u00e8", false},
        TextCase{"IllFormedBytesEqualThemselves", "a\xff\xfe", "a\xff\xfe", true},
        TextCase{"IllFormedBytesDiffer", "a\xff", "a\xfe", false},
        TextCase{"IllFormedBeforeCombiningMark", "\xff" "e\u0301", "\xff\u00e9", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- glyphs -------------------------------------------------------------------------------------

struct GlyphCase {
    const char* name;
    Glyph a;
    Glyph b;
    bool equal;
};

class GlyphEquality : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphEquality, ComparesWholeAndHashesConsistently)
{
    const Glyph& a = GetParam().a;
    const Glyph& b = GetParam().b;
    EXPECT_EQ(a == b, GetParam().equal);
    EXPECT_EQ(b == a, GetParam().equal);
    EXPECT_TRUE(a == a);
    if (GetParam().equal) {
        EXPECT_EQ(std::hash<Glyph>{}(a), std::hash<Glyph>{}(b));
    }
}

INSTANTIATE_TEST_SUITE_P(Rendered, GlyphEquality,
    ::testing::Values(GlyphCase{"RingZeroAndNegativeZero", Glyph{Glyph::Ring{0.0, {}}}, Glyph{Glyph::Ring{-0.0, {}}}, true},
        GlyphCase{"RingWithoutTolerance", Glyph{Glyph::Ring{0.5, {}}}, Glyph{Glyph::Ring{0.5000001, {}}}, false},
        GlyphCase{"TintNoneAndEmpty", Glyph{Glyph::Symbol{"bolt", {}}}, Glyph{Glyph::Symbol{"bolt", ""}}, false},
        GlyphCase{"SymbolComposedName", Glyph{Glyph::Symbol{"caf\u00e9", "red"}},
            Glyph{Glyph::Symbol{"cafe\u0301", "red"}}, true},
        GlyphCase{"EmptyGroups", group({}), group({}), true},
        GlyphCase{"EmptyGroupAndSpinner", group({}), Glyph{Glyph::Spinner{}}, false},
        GlyphCase{"GroupOfOneIsNotItsMember", group({textGlyph("a")}), textGlyph("a"), false},
        GlyphCase{"NestedGroupsTwoDeep", group({group({textGlyph("\u00e9"), Glyph{Glyph::Ring{-0.0, "blue"}}})}),
            group({group({textGlyph("e\u0301"), Glyph{Glyph::Ring{0.0, "blue"}}})}), true},
        GlyphCase{"NestingMatters", group({group({textGlyph("a")})}), group({textGlyph("a")}), false},
        GlyphCase{"GroupOrderMatters", group({textGlyph("a"), textGlyph("b")}), group({textGlyph("b"), textGlyph("a")}),
            false},
        GlyphCase{"TextAndKeycapOfSameText", textGlyph("k"), Glyph{Glyph::Keycap{"k"}}, false},
        GlyphCase{"ButtonActionsTakePart", Glyph{Glyph::Button{"plus", {copyAction("a")}}},
            Glyph{Glyph::Button{"plus", {copyAction("b")}}}, false},
        GlyphCase{"ButtonsAlike", Glyph{Glyph::Button{"plus", {copyAction("a")}}},
            Glyph{Glyph::Button{"plus", {copyAction("a")}}}, true},
        GlyphCase{"SparklineValues", Glyph{Glyph::Sparkline{{1, 2, 0.0}, {}}}, Glyph{Glyph::Sparkline{{1, 2, -0.0}, {}}},
            true},
        GlyphCase{"SparklineLength", Glyph{Glyph::Sparkline{{1, 2}, {}}}, Glyph{Glyph::Sparkline{{1, 2, 3}, {}}}, false},
        GlyphCase{"EqualizerActivity", Glyph{Glyph::Equalizer{true, {}}}, Glyph{Glyph::Equalizer{false, {}}}, false},
        GlyphCase{"ImageTint", Glyph{Glyph::Image{"a.png", "red"}}, Glyph{Glyph::Image{"a.png", {}}}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct IdentityCase {
    const char* name;
    Glyph glyph;
    const char* identity;
};

class GlyphIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(GlyphIdentity, NamesKindAndNameNeverValue)
{
    EXPECT_EQ(GetParam().glyph.identity(), GetParam().identity);
}

INSTANTIATE_TEST_SUITE_P(Rendered, GlyphIdentity,
    ::testing::Values(IdentityCase{"Symbol", Glyph{Glyph::Symbol{"bolt.fill", "red"}}, "symbol.bolt.fill"},
        IdentityCase{"Keycap", Glyph{Glyph::Keycap{"K"}}, "keycap.K"},
        IdentityCase{"Text", textGlyph("12 left"), "text"}, IdentityCase{"Spinner", Glyph{Glyph::Spinner{}}, "spinner"},
        IdentityCase{"Logo", Glyph{Glyph::Tessellons{"red"}}, "tessellons"},
        IdentityCase{"Ring", Glyph{Glyph::Ring{0.3, {}}}, "ring"},
        IdentityCase{"Sparkline", Glyph{Glyph::Sparkline{{1, 2}, {}}}, "sparkline"},
        IdentityCase{"Image", Glyph{Glyph::Image{"art/cover.png", {}}}, "image.art/cover.png"},
        IdentityCase{"Button", Glyph{Glyph::Button{"plus", {copyAction("x")}}}, "button.plus"},
        IdentityCase{"Equalizer", Glyph{Glyph::Equalizer{true, {}}}, "equalizer"},
        IdentityCase{"EmptyGroup", group({}), "group[]"},
        IdentityCase{"NestedGroup",
            group({Glyph{Glyph::Symbol{"bolt", {}}}, group({textGlyph("x"), Glyph{Glyph::Ring{1, {}}}})}),
            "group[symbol.bolt,group[text,ring]]"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(GlyphIdentity, KeptWhenOnlyValuesChange)
{
    EXPECT_EQ((Glyph{Glyph::Ring{0.1, "red"}}.identity()), (Glyph{Glyph::Ring{0.9, "blue"}}.identity()));
    EXPECT_NE((Glyph{Glyph::Symbol{"bolt", {}}}.identity()), (Glyph{Glyph::Symbol{"moon", {}}}.identity()));
}

// --- blocks and whole renderings ----------------------------------------------------------------

using Block = Rendered::Block;

struct KindCase {
    const char* name;
    Block block;
    const char* word;
};

class BlockKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(BlockKind, NamesKindAndImage)
{
    EXPECT_EQ(GetParam().block.kindWord(), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Rendered, BlockKind,
    ::testing::Values(KindCase{"Text", Block{Block::Text{"hi"}}, "text"},
        KindCase{"Logo", Block{Block::Tessellons{}}, "tessellons"},
        KindCase{"Progress", Block{Block::Progress{0.5, {}, {}}}, "progress"},
        KindCase{"Image", Block{Block::Image{"cover.png", Rendered::ImageSize::banner}}, "image:cover.png"},
        KindCase{"Swatches", Block{Block::Swatches{"art.jpg", {}}}, "swatches:art.jpg"},
        KindCase{"Slider", Block{Rendered::Slider{}}, "slider"}, KindCase{"List", Block{Block::List{}}, "list"},
        KindCase{"Stack", Block{Block::Stack{}}, "stack"}, KindCase{"Spacer", Block{Block::Spacer{}}, "spacer"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

Rendered withRow(JSONValue item)
{
    Rendered rendered;
    rendered.expanded = Rendered::Expanded{Rendered::Size::regular, {}, {}, {}, "Inbox",
        {Block{Block::List{{Rendered::ListRow{"One", {}, {}, {}, std::move(item), {copyAction("{{ item.id }}")}}}}}}};
    return rendered;
}

TEST(RenderedEquality, EmptyRenderingsAreEqual)
{
    EXPECT_EQ(Rendered{}, Rendered{});
}

TEST(RenderedEquality, EveryPartTakesPart)
{
    const Rendered base = withRow(json(R"({"id": 1})"));
    EXPECT_EQ(base, withRow(json(R"({"id": 1.0})")));

    std::vector<std::function<void(Rendered&)>> changes{
        [](Rendered& r) { std::get<Block::List>(r.expanded->blocks[0].payload).rows[0].item = json(R"({"id": 2})"); },
        [](Rendered& r) { std::get<Block::List>(r.expanded->blocks[0].payload).rows[0].actions.clear(); },
        [](Rendered& r) { std::get<Block::List>(r.expanded->blocks[0].payload).rows[0].subtitle = ""; },
        [](Rendered& r) { r.expanded->size = Rendered::Size::wide; },
        [](Rendered& r) { r.expanded->title.reset(); },
        [](Rendered& r) { r.expanded->blocks.push_back(Block{Block::Spacer{}}); },
        [](Rendered& r) { r.leading = textGlyph(""); },
        [](Rendered& r) { r.keys.push_back(Rendered::Key{*KeyCombo::parse("return"), {}, {}, {}}); },
        [](Rendered& r) { r.expanded.reset(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Rendered changed = base;
        changes[i](changed);
        EXPECT_NE(base, changed) << "change " << i;
    }
}

// The island takes up a rendering only when it differs from the one shown; one that never equals
// itself would be taken up again on every data change.
TEST(RenderedEquality, RowItemsHoldingNaNEqualThemselves)
{
    const double nan = std::nan("");
    const JSONValue deep(JSONValue::Object{{"values", JSONValue(JSONValue::Array{1, nan})}, {"x", nan}});
    const Rendered rendered = withRow(deep);
    EXPECT_EQ(rendered, rendered);
    EXPECT_EQ(withRow(JSONValue(nan)), withRow(JSONValue(nan)));
    EXPECT_EQ(withRow(JSONValue(0.0)), withRow(JSONValue(-0.0)));
    EXPECT_NE(withRow(JSONValue(nan)), withRow(JSONValue(1)));
    EXPECT_NE(withRow(JSONValue(JSONValue::Array{nan})), withRow(JSONValue(JSONValue::Array{nan, nan})));
    EXPECT_NE(withRow(JSONValue(JSONValue::Object{{"a", nan}})), withRow(JSONValue(JSONValue::Object{{"b", nan}})));
}

TEST(RenderedEquality, KeysCompareWhenAndActions)
{
    const Rendered::Key key{*KeyCombo::parse("cmd+k"), "Caf\u00e9", "{{ x }}", {copyAction("a")}};
    Rendered::Key otherWhen = key;
    otherWhen.when = "{{ y }}";
    Rendered::Key otherCombo = key;
    otherCombo.combo = *KeyCombo::parse("cmd+shift+k");
    Rendered::Key decomposedLabel = key;
    decomposedLabel.label = "Cafe\u0301";
    EXPECT_NE(key, otherWhen);
    EXPECT_NE(key, otherCombo);
    EXPECT_EQ(key, decomposedLabel);
}

TEST(RenderedEquality, NestedRowsCompareRecursively)
{
    const Block row{Block::Row{{Block{Block::Stack{{Block{Block::Note{"caf\u00e9"}}}, {}}}}, {}}};
    const Block same{Block::Row{{Block{Block::Stack{{Block{Block::Note{"cafe\u0301"}}}, {}}}}, {}}};
    const Block otherLayout{Block::Row{{Block{Block::Stack{{Block{Block::Note{"caf\u00e9"}}}, {}}}},
        Rendered::Layout{Rendered::Layout::Align::center, Rendered::Layout::Spacing::normal}}};
    EXPECT_EQ(row, same);
    EXPECT_NE(row, otherLayout);
    EXPECT_NE(row, (Block{Block::Stack{std::get<Block::Row>(row.payload).children, {}}}));
}

TEST(RenderedWords, ConvertExactlyBothWays)
{
    EXPECT_EQ(fromWord<Rendered::Size>("wide"), Rendered::Size::wide);
    EXPECT_EQ(fromWord<Rendered::Size>("Wide"), std::nullopt);
    EXPECT_EQ(fromWord<Rendered::ImageSize>("banner"), Rendered::ImageSize::banner);
    EXPECT_EQ(fromWord<Rendered::Layout::Align>("trailing"), Rendered::Layout::Align::trailing);
    EXPECT_EQ(fromWord<Rendered::Layout::Spacing>("loose "), std::nullopt);
    EXPECT_EQ(word(Rendered::TextStyle::mono), "mono");
    EXPECT_EQ(word(Rendered::Truncation::middle), "middle");
    EXPECT_EQ(word(Rendered::ButtonStyle::plain), "plain");
    EXPECT_EQ(word(Rendered::ButtonSize::large), "large");
    EXPECT_EQ(word(Rendered::ChartSize::small), "small");
}

} // namespace

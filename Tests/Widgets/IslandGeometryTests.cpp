// SPDX-License-Identifier: MIT
#include "FakeMeasurer.h"

#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessellon;
using namespace tessellon::app;
using spec::Glyph;
using spec::Rendered;

namespace {

const Glyph symbol16{Glyph::Symbol{"bolt"}};       // 14.2 measured, 15 rounded up
const Glyph unknown16{Glyph::Symbol{"no.such"}};   // missing: 16
const Glyph sparkline40{Glyph::Sparkline{{1, 2}}}; // 40

// The island set up for one case.
struct IslandSetup {
    bool content = false;
    std::optional<Glyph> leading{};
    std::optional<Glyph> trailing{};
    std::optional<Rendered::Size> card{};
    bool expanded = false;
    bool prefersPill = false;
    bool pillOnly = false;
    int ideas = 0;
    bool hasNotch = true;
    QSizeF notch{185, 32};
    IslandModel::Spot spot = IslandModel::Spot::center;
};

class GeometryTest : public ::testing::Test {
protected:
    test::FakeMeasurer measurer;
    GlyphWidths widths{measurer};

    std::unique_ptr<IslandModel> island(const IslandSetup& setup)
    {
        auto model = std::make_unique<IslandModel>(nullptr, widths);
        if (setup.content) {
            IslandContent content;
            content.rendered.leading = setup.leading;
            content.rendered.trailing = setup.trailing;
            if (setup.card) {
                content.rendered.expanded.emplace();
                content.rendered.expanded->size = *setup.card;
            }
            model->setContent(content);
        }
        model->setExpanded(setup.expanded);
        model->setPrefersPill(setup.prefersPill);
        model->pillOnly = setup.pillOnly;
        model->setNewIdeas(setup.ideas);
        model->setHasNotch(setup.hasNotch);
        model->setNotch(setup.notch);
        model->setPillSpot(setup.spot);
        return model;
    }
    double stripWidth(int count) { return geometry::ideasStripWidth(count, measurer); }
};

} // namespace

TEST_F(GeometryTest, GlyphWidthsFollowTheirFrames)
{
    measurer.widths["200 points of text"] = 200;
    measurer.widths["12:04"] = 27.3;
    struct Case {
        std::optional<Glyph> glyph;
        double width;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {Glyph{Glyph::Group{}}, 0},
        {Glyph{Glyph::Group{{Glyph{Glyph::Ring{0.5}}}}}, 16},
        {Glyph{Glyph::Group{{Glyph{Glyph::Text{"200 points of text"}}, Glyph{Glyph::Ring{0.5}}}}}, 150 + 6 + 16},
        {Glyph{Glyph::Text{"12:04"}}, 28},
        {symbol16, 15},
        {unknown16, 16},
        {Glyph{Glyph::Keycap{"K"}}, 6 + 10},
        {Glyph{Glyph::Tessellons{}}, 16},
        {sparkline40, 40},
        {Glyph{Glyph::Image{"icon.svg"}}, 20},
        {Glyph{Glyph::Image{"ICON.SVG"}}, 20},
        {Glyph{Glyph::Button{"xmark", {}}}, 18},
        {Glyph{Glyph::Equalizer{true}}, 22},
        {Glyph{Glyph::Spinner{}}, 13},
        {Glyph{Glyph::Group{{Glyph{Glyph::Group{{sparkline40, symbol16}}}, Glyph{Glyph::Spinner{}}}}},
            40 + 6 + 15 + 6 + 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widths.width(c.glyph), c.width) << (c.glyph ? c.glyph->identity() : "none");
}

TEST_F(GeometryTest, SymbolAndKeycapWidthsAreMeasuredOncePerKey)
{
    const Glyph keycap{Glyph::Keycap{"bolt"}};
    widths.width(keycap);
    widths.width(keycap);
    EXPECT_EQ(measurer.textCalls, 1);
    widths.width(symbol16);
    widths.width(symbol16);
    EXPECT_EQ(measurer.symbolCalls, 1);
    // A symbol and a keycap of the same text are different entries.
    EXPECT_EQ(widths.cachedCount(), 2u);
    EXPECT_NE(widths.width(keycap), widths.width(symbol16));
    // Text glyphs are measured every time.
    widths.width(Glyph{Glyph::Text{"1"}});
    widths.width(Glyph{Glyph::Text{"1"}});
    EXPECT_EQ(measurer.textCalls, 3);
    EXPECT_EQ(widths.cachedCount(), 2u);
    // Keycap texts that follow changing data do not grow the cache without end.
    for (int i = 0; i < 5000; ++i)
        widths.width(Glyph{Glyph::Keycap{std::to_string(i)}});
    EXPECT_LE(widths.cachedCount(), GlyphWidths::maxCached);
}

TEST_F(GeometryTest, IslandWidth)
{
    measurer.widths["Found 3 widget ideas from your activity"] = 180.2;
    const double strip3 = 181 + 45;
    struct Case {
        const char* name;
        IslandSetup setup;
        double width;
    };
    const Case cases[] = {
        {"empty notch", {.notch = {200, 32}}, 200},
        {"empty pill", {.prefersPill = true}, 44},
        {"empty pill forced", {.pillOnly = true}, 44},
        {"ideas in the pill", {.prefersPill = true, .ideas = 3}, strip3},
        {"ideas under a narrow notch", {.ideas = 3}, strip3 + 16},
        {"ideas under a wide notch", {.ideas = 3, .notch = {400, 32}}, 400},
        {"leading only", {.content = true, .leading = unknown16}, 185 + 40 + 8},
        {"no glyphs", {.content = true}, 185 + 16},
        {"both wings", {.content = true, .leading = unknown16, .trailing = sparkline40}, 185 + 40 + 64},
        {"pill two glyphs", {.content = true, .leading = unknown16, .trailing = sparkline40, .prefersPill = true},
            16 + 40 + 24 + 10},
        {"pill one glyph", {.content = true, .trailing = unknown16, .prefersPill = true}, 40},
        {"pill no glyph", {.content = true, .prefersPill = true}, 24},
        {"compact card", {.content = true, .card = Rendered::Size::compact, .expanded = true}, 360},
        {"regular card", {.content = true, .card = Rendered::Size::regular, .expanded = true}, 470},
        {"wide card", {.content = true, .card = Rendered::Size::wide, .expanded = true, .prefersPill = true}, 600},
        {"wide card with ideas", {.content = true, .card = Rendered::Size::wide, .expanded = true, .ideas = 2}, 600},
        {"closed card", {.content = true, .card = Rendered::Size::wide}, 185 + 16},
        {"expanded without card", {.content = true, .expanded = true}, 185 + 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::islandWidth(*island(c.setup)), c.width) << c.name;
}

TEST_F(GeometryTest, IslandOutline)
{
    using O = geometry::Outline;
    struct Case {
        const char* name;
        IslandSetup setup;
        O outline;
    };
    const Case cases[] = {
        {"empty notch", {.notch = {200, 32}}, O{true, 8, 18, 0}},
        {"notch with ideas", {.ideas = 1}, O{true, 8, 0, 0}},
        {"notch open card", {.content = true, .card = Rendered::Size::wide, .expanded = true}, O{true, 8, 34, 0}},
        {"notch open card, ideas", {.content = true, .card = Rendered::Size::wide, .expanded = true, .ideas = 1},
            O{true, 8, 0, 0}},
        {"empty pill", {.prefersPill = true, .notch = {185, 30}}, O{false, 0, 0, 15}},
        {"empty pill with ideas", {.prefersPill = true, .ideas = 3}, O{false, 0, 0, 12}},
        {"pill content with ideas", {.content = true, .prefersPill = true, .ideas = 3}, O{false, 0, 0, 18}},
        {"pill open card", {.content = true, .card = Rendered::Size::wide, .expanded = true, .pillOnly = true},
            O{false, 0, 0, 34}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::islandOutline(*island(c.setup)), c.outline) << c.name;
}

TEST_F(GeometryTest, VisibilityAlignmentAndPlacement)
{
    using geometry::Alignment;
    using V = geometry::Visibility;
    using P = geometry::Placement;
    struct Case {
        const char* name;
        IslandSetup setup;
        V visibility;
        Alignment alignment;
        P placement;
    };
    const Case cases[] = {
        {"empty notched", {}, V{1, 1}, Alignment::top, P{0, 0, 0}},
        {"empty without notch", {.hasNotch = false}, V{0, 0.85}, Alignment::top, P{0, 0, 0}},
        {"empty pill", {.prefersPill = true}, V{0, 0.85}, Alignment::top, P{0, 39, 0}},
        {"ideas only, no notch", {.ideas = 2, .hasNotch = false}, V{1, 1}, Alignment::top, P{0, 0, 0}},
        {"content, no notch", {.content = true, .hasNotch = false}, V{1, 1}, Alignment::top, P{0, 0, 0}},
        {"pill left", {.content = true, .prefersPill = true, .spot = IslandModel::Spot::left}, V{1, 1},
            Alignment::topLeading, P{0, 39, 8}},
        {"pill right", {.content = true, .prefersPill = true, .spot = IslandModel::Spot::right}, V{1, 1},
            Alignment::topTrailing, P{0, 39, 8}},
        {"forced pill ignores spot", {.content = true, .pillOnly = true, .spot = IslandModel::Spot::right},
            V{1, 1}, Alignment::top, P{0, 39, 0}},
        {"both pill flags ignore spot",
            {.content = true, .prefersPill = true, .pillOnly = true, .spot = IslandModel::Spot::left}, V{1, 1},
            Alignment::top, P{0, 39, 0}},
        {"notch keeps the notch centred", {.content = true, .leading = unknown16}, V{1, 1}, Alignment::top,
            P{(8 - 40) / 2.0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto model = island(c.setup);
        EXPECT_EQ(geometry::islandVisibility(*model), c.visibility) << c.name;
        EXPECT_EQ(geometry::islandAlignment(*model), c.alignment) << c.name;
        EXPECT_EQ(geometry::islandPlacement(*model), c.placement) << c.name;
    }
    // A drag moves the drawing from where the offset puts it.
    auto model = island({.content = true, .leading = unknown16});
    model->setDragOffset(-120);
    EXPECT_EQ(geometry::islandPlacement(*model).offsetX, -16 - 120);
    // Stowing draws the island as if it were empty.
    auto stowed = island({.content = true, .ideas = 2, .hasNotch = false});
    stowed->setStowed(true);
    EXPECT_EQ(geometry::islandVisibility(*stowed), (V{0, 0.85}));
    EXPECT_EQ(geometry::islandWidth(*stowed), 185);
}

TEST_F(GeometryTest, FillAndShadow)
{
    auto notch = island({});
    EXPECT_EQ(geometry::islandFill(*notch), QColor(Qt::black));
    EXPECT_EQ(geometry::islandShadowOpacity(*notch), 0);
    IslandDebug debug;
    debug.red = true;
    notch->setDebug(debug);
    EXPECT_EQ(geometry::islandFill(*notch), QColor(Qt::red));
    EXPECT_EQ(geometry::islandShadowOpacity(*island({.prefersPill = true})), 0.35);
}

TEST_F(GeometryTest, ShrinkingSpringsWithoutOvershoot)
{
    auto model = island({.content = true, .card = Rendered::Size::regular});
    model->shownLevel = 1;
    model->setExpanded(true); // 1 → 2
    EXPECT_EQ(geometry::islandSpring(*model), (Spring{0.25, 0.68}));
    model->shownLevel = 2;
    model->setExpanded(false); // 2 → 1
    EXPECT_EQ(geometry::islandSpring(*model), (Spring{0.25, 1.0}));
    model->shownLevel = 1;
    model->setContent(std::nullopt); // 1 → 0
    EXPECT_EQ(geometry::islandSpring(*model).dampingFraction, 1.0);
    IslandDebug debug;
    debug.slowdown = 4;
    model->setDebug(debug);
    EXPECT_EQ(geometry::islandSpring(*model).response, 1.0);
    EXPECT_EQ(geometry::fixedIslandSpring(4), (Spring{1.0, 0.68}));
}

TEST_F(GeometryTest, CompactSidesAndTopRow)
{
    struct Case {
        const char* name;
        IslandSetup setup;
        std::optional<geometry::Sides> sides;
        bool pillRow;
        double height;
        double topPadding;
        double gap;
        double outer;
    };
    const Case cases[] = {
        {"empty", {}, std::nullopt, false, 32, 0, 185, 18},
        {"trailing only", {.content = true, .trailing = unknown16}, geometry::Sides{8, 40}, false, 32, 0, 185, 18},
        {"no glyphs", {.content = true}, geometry::Sides{8, 8}, false, 32, 0, 185, 18},
        {"pill", {.content = true, .leading = unknown16, .prefersPill = true, .notch = {185, 28}}, std::nullopt,
            true, 28, 0, 10, 12},
        {"notch card", {.content = true, .card = Rendered::Size::regular, .expanded = true}, std::nullopt, false,
            32, 0, 185, 30},
        {"pill card", {.content = true, .card = Rendered::Size::regular, .expanded = true, .prefersPill = true,
                          .notch = {185, 24}},
            std::nullopt, false, 32, 10, 10, 30},
    };
    for (const Case& c : cases) {
        auto model = island(c.setup);
        EXPECT_EQ(geometry::compactSides(*model), c.sides) << c.name;
        const geometry::TopRow row = geometry::topRow(*model);
        EXPECT_EQ(row.pillRow, c.pillRow) << c.name;
        EXPECT_EQ(row.height, c.height) << c.name;
        EXPECT_EQ(row.topPadding, c.topPadding) << c.name;
        EXPECT_EQ(row.gap, c.gap) << c.name;
        EXPECT_EQ(row.outerPadding, c.outer) << c.name;
    }
}

TEST_F(GeometryTest, CardPaddingMakesRoomForRingDots)
{
    auto model = island({.content = true, .card = Rendered::Size::regular, .expanded = true});
    EXPECT_EQ(geometry::cardPadding(*model).bottom, 28);
    model->setRingDots(IslandModel::RingDots{1, 4});
    EXPECT_EQ(geometry::cardPadding(*model).bottom, 14);
    EXPECT_EQ(geometry::cardPadding(*model).horizontal, 30);
    EXPECT_EQ(geometry::cardPadding(*model).top, 12);
}

TEST(Geometry, PillDropPicksTheScreenThird)
{
    struct Case {
        double x;
        IslandModel::Spot spot;
    };
    const Case cases[] = {
        {0, IslandModel::Spot::left},      {399.9, IslandModel::Spot::left},   {400, IslandModel::Spot::center},
        {800, IslandModel::Spot::center},  {800.1, IslandModel::Spot::right},  {1200, IslandModel::Spot::right},
        {-50, IslandModel::Spot::left},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::spotForDrop(c.x, 1200), c.spot) << c.x;
}

TEST(Geometry, NotchPathFlaresAtTheTopAndRoundsTheBottom)
{
    const QRectF rect(0, 0, 200, 32);
    const QPainterPath path = geometry::notchPath(rect, 8, 18);
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {{100, 16}, true},  // body
        {{4, 0.5}, true},   // the flare reaches out along the top edge
        {{0.5, 0.5}, false}, // but curves in below it
        {{3, 6}, false},    // below the concave flare
        {{8.5, 1}, true},   // the seam between flare and body is filled
        {{9, 31.5}, false}, // the bottom corner is rounded (radius cut to 16)
        {{100, 31.5}, true},
        {{196, 30}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
        // Symmetric about the middle.
        EXPECT_EQ(path.contains(QPointF(200 - c.point.x(), c.point.y())), c.inside) << "mirror " << c.point.x();
    }
    EXPECT_EQ(path.boundingRect(), rect);
    // No top radius: a plain rectangle of the full width with rounded bottom corners.
    const QPainterPath plain = geometry::notchPath(rect, 0, 10);
    EXPECT_TRUE(plain.contains(QPointF(0.5, 1)));
    EXPECT_FALSE(plain.contains(QPointF(0.5, 31.5)));
}

TEST(Geometry, IdeasMaskHangsTheStripAsATab)
{
    const QSizeF size(300, 80);
    const QPainterPath plain = geometry::islandMask(size, false, false);
    EXPECT_TRUE(plain.contains(QPointF(-39, -39)));
    EXPECT_TRUE(plain.contains(QPointF(150, 70)));

    const QPainterPath notch = geometry::islandMask(size, true, false);
    struct Case {
        QPointF point;
        bool open;
    };
    const Case cases[] = {
        {{150, 10}, true},   // body
        {{2, 40}, true},     // above the tab, full width
        {{2, 70}, false},    // beside the tab (inset 8)
        {{-20, 70}, true},   // room for the shadow
        {{150, 70}, true},   // the tab
        {{150, 55.5}, true}, // the bar bridging body and tab
        {{6, 56}, false},    // erased by the capsule at the tab's shoulder
        {{150, 100}, true},  // below the island
    };
    for (const Case& c : cases)
        EXPECT_EQ(notch.contains(c.point), c.open) << c.point.x() << "," << c.point.y();
    // The pill has no inset: the tab spans the full width.
    EXPECT_TRUE(geometry::islandMask(size, true, true).contains(QPointF(2, 70)));
}

TEST_F(GeometryTest, IdeasMaskIsUsedUnlessTheStripIsAllThePillShows)
{
    EXPECT_FALSE(geometry::usesIdeasMask(*island({})));
    EXPECT_TRUE(geometry::usesIdeasMask(*island({.ideas = 1})));
    EXPECT_FALSE(geometry::usesIdeasMask(*island({.prefersPill = true, .ideas = 1})));
    EXPECT_TRUE(geometry::usesIdeasMask(*island({.content = true, .prefersPill = true, .ideas = 1})));
}

TEST_F(GeometryTest, IdeasStripTextAndWidth)
{
    struct Case {
        int count;
        const char* label;
    };
    const Case cases[] = {
        {1, "Found 1 widget idea from your activity"},
        {2, "Found 2 widget ideas from your activity"},
        {0, "Found 0 widget ideas from your activity"},
        {-1, "Found -1 widget ideas from your activity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::ideasStripLabel(c.count), QString::fromUtf8(c.label));
    measurer.widths["Found 1 widget idea from your activity"] = 200.01;
    EXPECT_EQ(stripWidth(1), 201 + 12 + 5 + 28);
}

TEST(Geometry, SparklinePoints)
{
    using P = std::vector<QPointF>;
    struct Case {
        std::vector<double> values;
        QSizeF size;
        P points;
    };
    const Case cases[] = {
        {{}, {40, 14}, {}},
        {{5}, {40, 14}, {}},
        {{0, 10, 5}, {40, 20}, {{0, 17}, {20, 3}, {40, 10}}},
        {{1, 1, 1}, {40, 14}, {{0, 7}, {20, 7}, {40, 7}}},
        {{2, 2}, {40, 20}, {{0, 10}, {40, 10}}},
        {{0, 10}, {40, 40}, {{0, 37}, {40, 3}}},
        {{0, NAN, 10}, {40, 40}, {{0, 37}, {20, 20}, {40, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::sparklinePoints(c.values, c.size), c.points);
}

TEST(Geometry, BarValueTextAndHeights)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {7, "7"},     {-3, "-3"},         {7.5, "7.5"},      {0.04, "0.0"},  {0.05, "0.1"},
        {0.5, "0.5"}, {1234.56, "1234.6"}, {-0.0, "0"},       {1e20, "100000000000000000000"},
        {INFINITY, "inf"}, {NAN, "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::barValueText(c.value), QString::fromUtf8(c.text)) << c.value;

    using Bars = std::vector<Rendered::Bar>;
    EXPECT_EQ(geometry::barHeights(Bars{{"a", 5}, {"b", 10}, {"c", 0}}), (std::vector<double>{28, 56, 2}));
    EXPECT_EQ(geometry::barHeights(Bars{{"a", -5}, {"b", -1}}), (std::vector<double>{2, 2}));
    EXPECT_EQ(geometry::barHeights(Bars{{"a", 0}, {"b", 0}}), (std::vector<double>{2, 2}));
    EXPECT_TRUE(geometry::barHeights(Bars{}).empty());
    EXPECT_EQ(geometry::barHeights(Bars{{"a", NAN}, {"b", 4}}), (std::vector<double>{2, 56}));
}

TEST(Geometry, PercentTextRoundsHalvesAway)
{
    struct Case {
        double fraction;
        const char* text;
    };
    for (const Case c : {Case{0, "0%"}, Case{0.5, "50%"}, Case{0.125, "13%"}, Case{0.994, "99%"}, Case{1, "100%"}})
        EXPECT_EQ(geometry::percentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

// SPDX-License-Identifier: MIT
#include "FakeMeasurer.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Support/IslandHostsStub.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessellon;
using namespace tessellon::app;
using spec::Glyph;
using spec::Rendered;

namespace {

class IslandModelTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString settingsPath = folder.filePath(QStringLiteral("settings.json"));
    test::FakeMeasurer measurer;
    GlyphWidths widths{measurer};

    std::unique_ptr<platform::Defaults> defaults(const std::map<QString, core::JSONValue>& values = {})
    {
        auto store = std::make_unique<platform::Defaults>(settingsPath);
        for (const auto& [key, value] : values)
            store->setJSON(key, value);
        store->sync();
        return std::make_unique<platform::Defaults>(settingsPath);
    }
};

IslandContent contentWith(std::optional<Glyph> leading, std::optional<Glyph> trailing,
    std::optional<Rendered::Expanded> card = std::nullopt)
{
    IslandContent content;
    content.rendered.leading = std::move(leading);
    content.rendered.trailing = std::move(trailing);
    content.rendered.expanded = std::move(card);
    content.base = QStringLiteral("/widgets/w");
    content.key = QStringLiteral("w");
    return content;
}

Rendered::Block block(Rendered::Block::Payload payload)
{
    return Rendered::Block{std::move(payload)};
}

} // namespace

TEST_F(IslandModelTest, NewModelStartsAsAnEmptyNotchedIsland)
{
    IslandModel model(nullptr, widths);
    EXPECT_TRUE(model.hasNotch());
    EXPECT_EQ(model.notch(), QSizeF(185, 32));
    EXPECT_EQ(model.size, QSizeF(185, 32));
    EXPECT_EQ(model.menuBarHeight(), 33);
    EXPECT_EQ(model.level(), 0);
    EXPECT_EQ(model.content(), nullptr);
    EXPECT_FALSE(model.prefersPill());
    EXPECT_EQ(model.pillSpot(), IslandModel::Spot::center);
    EXPECT_EQ(model.debug(), IslandDebug{});
    // Without hosts the island's requests do nothing and its questions have quiet answers.
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask your agent"));
    EXPECT_TRUE(model.widgetList().empty());
    EXPECT_FALSE(model.searchHint().has_value());
    EXPECT_TRUE(model.searchWidgets(QStringLiteral("x")).empty());
    model.click({}, {});
    model.openApp();
}

TEST_F(IslandModelTest, EveryContentWriteSaysSoOnceEvenWhenUnchanged)
{
    IslandModel model(nullptr, widths);
    int calls = 0;
    int notices = 0;
    QObject::connect(&model, &IslandModel::contentSet, &model, [&] { ++calls; });
    QObject::connect(&model, &IslandModel::contentChanged, &model, [&] { ++notices; });
    const IslandContent content = contentWith(Glyph{Glyph::Spinner{}}, std::nullopt);
    model.setContent(content);
    model.setContent(content);
    model.setContent(std::nullopt);
    model.setStowed(false);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(notices, 4);
}

TEST_F(IslandModelTest, StowingHidesContentWithoutDroppingIt)
{
    IslandModel model(nullptr, widths);
    model.setContent(contentWith(Glyph{Glyph::Spinner{}}, std::nullopt));
    model.setStowed(true);
    EXPECT_EQ(model.content(), nullptr);
    EXPECT_TRUE(model.hasWidget());
    EXPECT_EQ(model.level(), 0);
    model.setStowed(false);
    ASSERT_NE(model.content(), nullptr);

    // Clearing while stowed drops the content for good.
    model.setStowed(true);
    model.setContent(std::nullopt);
    model.setStowed(false);
    EXPECT_EQ(model.content(), nullptr);
    EXPECT_FALSE(model.hasWidget());
}

TEST_F(IslandModelTest, ShowsIdeasOnlyWithIdeasAndNotStowed)
{
    IslandModel model(nullptr, widths);
    struct Case {
        int ideas;
        bool stowed;
        bool shows;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{3, true, false}, Case{-2, false, false}}) {
        model.setNewIdeas(c.ideas);
        model.setStowed(c.stowed);
        EXPECT_EQ(model.showsIdeas(), c.shows) << c.ideas << " " << c.stowed;
    }
}

TEST_F(IslandModelTest, TheWidgetHostHearsOnlyWhenTheCardOpens)
{
    IslandModel model(nullptr, widths);
    int opened = 0;
    tessellon::testing::IslandHostsStub hosts(model);
    hosts.expanded = [&] { ++opened; };
    model.setExpanded(false);
    EXPECT_EQ(opened, 0);
    model.setExpanded(true);
    model.setExpanded(true);
    EXPECT_EQ(opened, 1);
    model.setExpanded(false);
    model.setExpanded(true);
    EXPECT_EQ(opened, 2);
}

TEST_F(IslandModelTest, LevelFollowsContentCardAndExpansion)
{
    const Rendered::Expanded card{};
    struct Case {
        bool content;
        bool card;
        bool expanded;
        int level;
    };
    const Case cases[] = {
        {false, false, true, 0}, {true, false, false, 1}, {true, false, true, 1},
        {true, true, false, 1},  {true, true, true, 2},
    };
    for (const Case& c : cases) {
        IslandModel model(nullptr, widths);
        if (c.content)
            model.setContent(contentWith(std::nullopt, std::nullopt, c.card ? std::optional(card) : std::nullopt));
        model.setExpanded(c.expanded);
        EXPECT_EQ(model.level(), c.level) << c.content << c.card << c.expanded;
    }
}

TEST_F(IslandModelTest, PillSpotReadsOnlyTheExactWords)
{
    struct Case {
        std::optional<const char*> stored;
        IslandModel::Spot spot;
    };
    const Case cases[] = {
        {"left", IslandModel::Spot::left},   {"right", IslandModel::Spot::right},
        {"center", IslandModel::Spot::center}, {"Left", IslandModel::Spot::center},
        {"middle", IslandModel::Spot::center}, {std::nullopt, IslandModel::Spot::center},
    };
    for (const Case& c : cases) {
        std::map<QString, core::JSONValue> values;
        if (c.stored)
            values[QStringLiteral("islandPillSpot")] = *c.stored;
        auto store = defaults(values);
        IslandModel model(store.get(), widths);
        EXPECT_EQ(model.pillSpot(), c.spot) << c.stored.value_or("(none)");
    }
}

TEST_F(IslandModelTest, StyleSpotAndDebugSwitchesPersist)
{
    {
        auto store = defaults();
        IslandModel model(store.get(), widths);
        int resized = 0;
        QObject::connect(&model, &IslandModel::resizeWanted, &model, [&] { ++resized; });
        model.setPrefersPill(true);
        model.setPillSpot(IslandModel::Spot::right);
        EXPECT_EQ(resized, 1);
        IslandDebug debug;
        debug.red = true;
        debug.keepOpen = true;
        debug.slowdown = 3;
        model.setDebug(debug);
        store->sync();
    }
    auto store = defaults();
    EXPECT_EQ(store->string(QStringLiteral("islandPillSpot"), {}), QStringLiteral("right"));
    EXPECT_TRUE(store->boolValue(QStringLiteral("debug.red"), false));
    EXPECT_FALSE(store->boolValue(QStringLiteral("debug.mouseArea"), true));
    IslandModel model(store.get(), widths);
    EXPECT_TRUE(model.prefersPill());
    EXPECT_EQ(model.pillSpot(), IslandModel::Spot::right);
    EXPECT_TRUE(model.debug().red);
    EXPECT_TRUE(model.debug().keepOpen);
    EXPECT_FALSE(model.debug().windowBounds);
    EXPECT_EQ(model.debug().slowdown, 3);
}

TEST_F(IslandModelTest, SlowdownIsAtLeastOne)
{
    struct Case {
        std::optional<core::JSONValue> stored;
        double slowdown;
    };
    const Case cases[] = {
        {core::JSONValue(0), 1}, {core::JSONValue(-2.5), 1}, {std::nullopt, 1},
        {core::JSONValue(4), 4}, {core::JSONValue("fast"), 1}, {core::JSONValue(1.5), 1.5},
    };
    for (const Case& c : cases) {
        std::map<QString, core::JSONValue> values;
        if (c.stored)
            values[QStringLiteral("debug.slowdown")] = *c.stored;
        auto store = defaults(values);
        EXPECT_EQ(IslandDebug::load(*store).slowdown, c.slowdown);
    }
}

TEST_F(IslandModelTest, IslandOffsetCentresTheNotchBetweenUnequalWings)
{
    const Glyph image{Glyph::Image{"cover.png"}};          // 20 wide
    const Glyph sparkline{Glyph::Sparkline{{1, 2}, {}}};    // 40 wide
    struct Case {
        std::optional<Glyph> leading;
        std::optional<Glyph> trailing;
        bool pill;
        bool openCard;
        double offset;
    };
    const Case cases[] = {
        {image, std::nullopt, false, false, (8 - 44) / 2.0},
        {image, image, false, false, 0},
        {std::nullopt, sparkline, false, false, (64 - 8) / 2.0},
        {image, std::nullopt, true, false, 0},
        {image, std::nullopt, false, true, 0},
    };
    for (const Case& c : cases) {
        IslandModel model(nullptr, widths);
        model.pillOnly = c.pill;
        model.setContent(contentWith(c.leading, c.trailing, Rendered::Expanded{}));
        model.setExpanded(c.openCard);
        EXPECT_EQ(model.islandOffset(), c.offset);
    }
    IslandModel empty(nullptr, widths);
    EXPECT_EQ(empty.islandOffset(), 0);
}

TEST_F(IslandModelTest, WantsKeyboardFindsAnInputAtAnyDepth)
{
    using B = Rendered::Block;
    const B input = block(B::Input{"Ask", {}, false});
    const B text = block(B::Text{"hello"});
    B stackWithInput = block(B::Stack{{text, input}, {}});
    B rowWithStack = block(B::Row{{text, stackWithInput}, {}});
    B deepWithout = block(B::Row{{block(B::Stack{{text}, {}}), text}, {}});
    struct Case {
        std::optional<std::vector<B>> blocks;
        bool wants;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {std::vector<B>{}, false},
        {std::vector<B>{text, deepWithout}, false},
        {std::vector<B>{input}, true},
        {std::vector<B>{text, rowWithStack}, true},
    };
    for (const Case& c : cases) {
        std::optional<Rendered::Expanded> card;
        if (c.blocks)
            card = Rendered::Expanded{.blocks = *c.blocks};
        EXPECT_EQ(contentWith(std::nullopt, std::nullopt, card).wantsKeyboard(), c.wants);
    }
    // Deep nesting is walked without recursion.
    B deep = input;
    for (int i = 0; i < 2000; ++i) {
        std::vector<B> children;
        children.push_back(std::move(deep));
        deep = block(B::Stack{std::move(children), {}});
    }
    IslandContent nested;
    nested.rendered.expanded.emplace();
    nested.rendered.expanded->blocks.push_back(std::move(deep));
    EXPECT_TRUE(nested.wantsKeyboard());
}

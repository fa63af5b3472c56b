// SPDX-License-Identifier: MIT
#include "Pictures.h"
#include "Printers.h"

#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/App/Authoring/AgentLogoStack.h"
#include "Tessellon/App/Authoring/EditorForm.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/Authoring/SegmentedPicker.h"
#include "Tessellon/App/Authoring/StageFit.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tessellon::app {
namespace {

using tessellon::testing::ink;
using tessellon::testing::savePicture;

// Stage fit ----------------------------------------------------------------------------------------

struct FitCase {
    const char* name;
    QSizeF stage;
    QSizeF island;
    double scale;
    std::optional<const char*> badge;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, ShrinksTheIslandOnlyAsFarAsNeeded)
{
    const FitCase& c = GetParam();
    const double scale = StageFit{c.stage, c.island}.scale();
    EXPECT_NEAR(scale, c.scale, 1e-9);
    EXPECT_EQ(StageFit::showsBadge(scale), c.badge.has_value());
    if (c.badge) {
        EXPECT_EQ(StageFit::badgeText(scale).toStdString(), *c.badge);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Fit, ::testing::Values(
    FitCase{"BeforeMeasuring", QSizeF(), QSizeF(), 1, std::nullopt},
    FitCase{"StageNotMeasured", QSizeF(0, 460), QSizeF(800, 60), 1, std::nullopt},
    FitCase{"IslandNotMeasured", QSizeF(448, 460), QSizeF(800, 0), 1, std::nullopt},
    FitCase{"HalfAsWide", QSizeF(448, 460), QSizeF(800, 60), 0.5, "50%"},
    FitCase{"NeverEnlarged", QSizeF(1000, 460), QSizeF(600, 300), 1, std::nullopt},
    FitCase{"TooTall", QSizeF(1000, 460), QSizeF(300, 780), 0.5, "50%"},
    FitCase{"HeldAtTheMinimum", QSizeF(200, 460), QSizeF(900, 40), 0.3, "30%"},
    FitCase{"RoundedHalfUp", QSizeF(48 + 875, 460), QSizeF(1000, 40), 0.875, "88%"},
    FitCase{"JustFull", QSizeF(48 + 995, 460), QSizeF(1000, 40), 0.995, std::nullopt},
    FitCase{"JustShrunk", QSizeF(48 + 994, 460), QSizeF(1000, 40), 0.994, "99%"}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

TEST(StageTitle, CapitalisesEachWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"need_input", "Need Input"},
        {"a--b  c_", "A B C"},
        {"", ""},
        {"_-_", ""},
        {"camelCase done", "CamelCase Done"},
        {"\xC3\xA9" "clair-time", "\xC3\x89" "clair Time"},
        {"snooze_menu", "Snooze Menu"},
        {"on-break now", "On Break Now"},
        {"__a--b", "A B"},
        {"ALL_CAPS", "ALL CAPS"},
        {"\xC3\x9F" "trasse", "SStrasse"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(PreviewStage::title(name).toStdString(), title) << name;
}

// Preview stage ----------------------------------------------------------------------------------

const GlyphWidths& widths()
{
    static const QtTextMeasurer measurer([](std::string_view name) { return SymbolSet::standard().contains(name); });
    static const GlyphWidths shared(measurer);
    return shared;
}

const char* timerWidget = R"({"id": "timer", "name": "Timer", "initial": "idle", "states": {
    "idle": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "25:00"}}},
    "running": {"compact": {"leading": {"symbol": "timer", "tint": "orange"}, "trailing": {"text": "24:13"}},
        "expanded": {"header": {"title": "Focus", "symbol": "timer", "tint": "orange"}, "blocks": [
            {"text": "24 minutes left"},
            {"progress": {"value": "0.3", "tint": "orange"}},
            {"row": [{"button": {"label": "Pause", "do": [{"set": {"paused": "yes"}}]}},
                     {"button": {"label": "Stop", "style": "plain", "do": [{"go": "idle"}]}}]}]}},
    "need_input": {"compact": {"leading": {"symbol": "questionmark"}}}}})";

class StageTest : public ::testing::Test {
protected:
    StageTest()
        : widget(spec::WidgetSpec::fromJSON(timerWidget))
    {
        stage.bind(form);
        stage.setStates({"idle", "need_input", "running"});
        // What the editor does: render the chosen state, open the card when asked and it has one.
        QObject::connect(&form, &EditorForm::stateChanged, &form, [this] { render(); });
        QObject::connect(&form, &EditorForm::showsCardChanged, &form, [this] { render(); });
        form.setState("idle");
    }

    void render()
    {
        const auto rendered = spec::render(widget, form.state().value_or(widget.initial), core::JSONValue::object({}));
        ASSERT_TRUE(rendered);
        IslandContent content{*rendered, QStringLiteral("/"), QStringLiteral("timer.preview")};
        if (!model.content() || !(*model.content() == content))
            model.setContent(content);
        model.setExpanded(form.showsCard() && content.hasCard());
    }

    void place(int width)
    {
        stage.resize(width, PreviewStage::stageHeight);
        stage.show();
        settle();
    }

    // Lets the island's motion end.
    void settle()
    {
        for (int i = 0; i < 200 && (stage.isAnimating() || i < 3); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    spec::WidgetSpec widget;
    ImageStore images;
    IslandModel model{nullptr, widths()};
    EditorForm form;
    PreviewStage stage{model, images};
};

TEST_F(StageTest, ThePickerShowsForTwoStatesOrMore)
{
    place(640);
    EXPECT_TRUE(stage.picker()->isVisible());
    ASSERT_EQ(stage.picker()->items().size(), 3u);
    EXPECT_EQ(stage.picker()->items()[1]->text(), QStringLiteral("Need Input"));
    for (const auto& states : {std::vector<std::string>{"idle"}, std::vector<std::string>{}}) {
        stage.setStates(states);
        EXPECT_FALSE(stage.picker()->isVisible()) << states.size();
    }
}

TEST_F(StageTest, ChoosingAStateWritesTheForm)
{
    place(640);
    QTest::mouseClick(stage.picker()->items()[2], Qt::LeftButton);
    EXPECT_EQ(form.state(), std::optional<std::string>("running"));
    EXPECT_EQ(stage.picker()->selection(), std::optional<std::string>("running"));
    EXPECT_TRUE(stage.picker()->items()[2]->selected());
    EXPECT_FALSE(stage.picker()->items()[0]->selected());
}

TEST_F(StageTest, AClickOnTheIslandTogglesTheCardOnlyWhenItHasOne)
{
    place(640);
    // Compact only: nothing over the island.
    EXPECT_FALSE(stage.cardToggle()->isVisible());

    form.setState("running");
    settle();
    ASSERT_TRUE(stage.cardToggle()->isVisible());
    EXPECT_EQ(stage.cardToggle()->cursor().shape(), Qt::PointingHandCursor);
    const QSizeF compact = stage.fit().island;
    QTest::mouseClick(stage.cardToggle(), Qt::LeftButton);
    EXPECT_TRUE(form.showsCard());
    settle();
    EXPECT_GT(stage.fit().island.height(), compact.height() + 40);
    EXPECT_EQ(stage.cardToggle()->geometry(), stage.islandArea().toAlignedRect());
    QTest::mouseClick(stage.cardToggle(), Qt::LeftButton);
    EXPECT_FALSE(form.showsCard());
}

TEST_F(StageTest, ANarrowStageShrinksTheIslandAndSaysSo)
{
    form.setState("running");
    form.setShowsCard(true);
    place(900);
    EXPECT_DOUBLE_EQ(stage.fit().scale(), 1.0);
    EXPECT_FALSE(stage.badge()->isVisible());

    place(300);
    const double scale = stage.fit().scale();
    EXPECT_LT(scale, 1.0);
    EXPECT_DOUBLE_EQ(scale, (StageFit{QSizeF(300, PreviewStage::stageHeight), stage.fit().island}.scale()));
    ASSERT_TRUE(stage.badge()->isVisible());
    EXPECT_EQ(stage.badge()->accessibleName(), QStringLiteral("Shrunk to ") + StageFit::badgeText(scale));
    // The island hangs from the top, centred, at the scale.
    const QRectF area = stage.islandArea();
    EXPECT_NEAR(area.center().x(), 150, 1);
    EXPECT_NEAR(area.width(), stage.fit().island.width() * scale, 1);
    EXPECT_FALSE(stage.isAnimating()) << "a frame timer at rest";
}

TEST_F(StageTest, Pictures)
{
    form.setState("running");
    form.setShowsCard(true);
    place(340);
    const QImage narrow = savePicture(stage, "stage-narrow");
    EXPECT_GT(ink(narrow, QRect(0, 0, narrow.width(), narrow.height())), 0.2);
    place(720);
    savePicture(stage, "stage-wide");
    form.setShowsCard(false);
    form.setState("idle");
    settle();
    savePicture(stage, "stage-compact");
}

// Segmented picker -------------------------------------------------------------------------------

class PickerTest : public ::testing::Test {
protected:
    PickerTest()
    {
        picker.setSelection("b");
        picker.show();
        QCoreApplication::processEvents();
    }

    SegmentedPicker picker{{"a", "b", "c"}, [](const std::string& option) { return QString::fromStdString(option); }};
};

TEST_F(PickerTest, OnlyTheSelectedSegmentIsHighlighted)
{
    const auto& items = picker.items();
    // Wherever an earlier test left the pointer, it is over none of them.
    for (auto* item : items) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(item, &leave);
    }
    EXPECT_EQ(items[1]->titleColor(), QColor(Qt::black));
    for (const int i : {0, 2}) {
        EXPECT_FALSE(items[static_cast<std::size_t>(i)]->selected());
        EXPECT_NEAR(items[static_cast<std::size_t>(i)]->titleColor().alphaF(), 0.7, 0.01);
    }
    ASSERT_TRUE(picker.highlight());
    EXPECT_EQ(*picker.highlight(), QRectF(items[1]->geometry()));

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(items[0], &enter);
    EXPECT_TRUE(items[0]->hovered());
    EXPECT_NEAR(items[0]->titleColor().alphaF(), 1.0, 0.01);

    picker.setSelection(std::nullopt);
    EXPECT_FALSE(picker.highlight());
    for (const auto* item : items)
        EXPECT_FALSE(item->selected());
}

TEST_F(PickerTest, TheHighlightSlidesToTheChosenSegment)
{
    QSignalSpy chosen(&picker, &SegmentedPicker::chosen);
    QTest::mouseClick(picker.items()[2], Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().value<std::string>(), "c");
    // The owner's selection decides; until it is set the old one stays.
    EXPECT_TRUE(picker.items()[1]->selected());
    EXPECT_FALSE(picker.items()[2]->selected());

    picker.setSelection("c");
    EXPECT_TRUE(picker.isAnimating());
    const double start = picker.highlight()->left();
    EXPECT_LT(start, picker.items()[2]->geometry().left());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.isAnimating(); }, 3000));
    EXPECT_NEAR(picker.highlight()->left(), picker.items()[2]->geometry().left(), 0.5);
    EXPECT_NEAR(picker.highlight()->width(), picker.items()[2]->geometry().width(), 0.5);
}

TEST_F(PickerTest, TheFocusRingIsForTheKeyboardOnly)
{
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    const auto& items = picker.items();
    for (const auto& [reason, ring] : {std::pair{Qt::ActiveWindowFocusReason, false}, std::pair{Qt::MouseFocusReason, false},
             std::pair{Qt::OtherFocusReason, false}, std::pair{Qt::TabFocusReason, true}, std::pair{Qt::BacktabFocusReason, true}}) {
        picker.setFocus();
        items[0]->setFocus(reason);
        ASSERT_TRUE(items[0]->hasFocus()) << reason;
        EXPECT_EQ(items[0]->showsFocus(), ring) << reason;
    }
}

// Agent logos ------------------------------------------------------------------------------------

struct PlacementCase {
    std::size_t count;
    bool fanned;
    std::vector<double> degrees;
    std::vector<double> drops;
    std::vector<double> xs;
    double width;
    std::size_t top; // the tile drawn last
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.count << (c.fanned ? " fanned" : " folded");
}

class LogoPlacements : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LogoPlacements, TiltDropAndLayer)
{
    const PlacementCase& c = GetParam();
    const auto places = AgentLogoStack::placements(c.count, c.fanned ? 1.0 : 0.0);
    ASSERT_EQ(places.size(), c.count);
    std::size_t top = 0;
    for (std::size_t i = 0; i < c.count; ++i) {
        EXPECT_DOUBLE_EQ(places[i].degrees, c.degrees[i]) << i;
        EXPECT_DOUBLE_EQ(places[i].drop, c.drops[i]) << i;
        EXPECT_DOUBLE_EQ(places[i].x, c.xs[i]) << i;
        if (places[i].z >= places[top].z)
            top = i;
    }
    EXPECT_DOUBLE_EQ(AgentLogoStack::layoutWidth(c.count, c.fanned ? 1.0 : 0.0), c.width);
    if (c.count) {
        EXPECT_EQ(top, c.top);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LogoPlacements, ::testing::Values(
    PlacementCase{0, true, {}, {}, {}, 0, 0},
    PlacementCase{1, true, {0}, {0}, {0}, 44, 0},
    PlacementCase{2, true, {-3.5, 3.5}, {2.5, 2.5}, {0, 32}, 76, 1},
    PlacementCase{2, false, {0, 0}, {0, 0}, {0, 0}, 44, 1},
    PlacementCase{3, true, {-7, 0, 7}, {5, 0, 5}, {0, 32, 64}, 108, 1},
    PlacementCase{3, false, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 44, 1}));

std::filesystem::path shippedLogo(const char* agent)
{
    return std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets/system/ai/logos" / (std::string(agent) + ".svg");
}

TEST(AgentLogos, AnEmptyListTakesNoSpace)
{
    AgentLogoStack stack({}, true);
    EXPECT_EQ(stack.sizeHint(), QSize(0, 0));
}

TEST(AgentLogos, ReadOnAWorkerAndDrawnFoldedOrFanned)
{
    std::vector<AgentLogoStack::Logo> logos{{shippedLogo("codex"), std::nullopt},
        {shippedLogo("claude"), std::string("#D97757")}, {shippedLogo("gemini"), std::string("#4796E3")}};
    AgentLogoStack fanned(logos, true);
    AgentLogoStack folded(logos, false);
    EXPECT_GT(fanned.sizeHint().width(), folded.sizeHint().width());
    for (AgentLogoStack* stack : {&fanned, &folded}) {
        stack->resize(stack->sizeHint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack->loadedCount() == 3; }, 5000));
    }
    const QImage spread = savePicture(fanned, "logos-fanned");
    savePicture(folded, "logos-folded");
    // Claude's logo is drawn in its colour.
    bool claude = false;
    for (int y = 0; y < spread.height() && !claude; ++y)
        for (int x = 0; x < spread.width() && !claude; ++x)
            claude = qAbs(spread.pixelColor(x, y).red() - 0xD9) < 12 && qAbs(spread.pixelColor(x, y).green() - 0x77) < 12
                && qAbs(spread.pixelColor(x, y).blue() - 0x57) < 12;
    EXPECT_TRUE(claude);

    // A spring moves the tiles, and the timer stops when they are there.
    folded.setFanned(true, Spring{0.45, 0.6});
    EXPECT_TRUE(folded.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folded.isAnimating(); }, 5000));
    EXPECT_EQ(folded.sizeHint(), fanned.sizeHint());
}

TEST(AgentLogos, AFileThatIsNoPictureLeavesAnEmptyTile)
{
    AgentLogoStack stack({{std::filesystem::path("/nonexistent/logo.svg"), std::nullopt},
                             {std::filesystem::path(TESSELLON_SOURCE_DIR) / "README.md", std::nullopt}},
        true);
    stack.resize(stack.sizeHint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadedCount() == 2; }, 5000));
    const QImage picture = savePicture(stack, "logos-missing");
    // The tiles' fill and border are drawn all the same.
    EXPECT_GT(ink(picture, QRect(0, 0, picture.width(), picture.height())), 0.2);
}

} // namespace
} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#include "IslandSamples.h"

#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Support/IslandHostsStub.h"
#include "Tessellon/Widgets/Island/IslandPainters.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Support/EventWait.h"
#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/Widgets/Island/SearchRow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace tessellon;
using namespace tessellon::app;
using spec::Glyph;
using spec::Rendered;

namespace {

// The real measurer and symbol set, as the application uses them.
const GlyphWidths& widths()
{
    static const QtTextMeasurer measurer([](std::string_view name) { return SymbolSet::standard().contains(name); });
    static const GlyphWidths shared(measurer);
    return shared;
}

QString screenshotPath(const std::string& name)
{
    QDir folder(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
}

struct Clicked {
    std::vector<spec::Action> actions;
    ClickValues values;
};

class IslandViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ImageStore images;
    IslandModel model{nullptr, widths()};
    tessellon::testing::IslandHostsStub hosts{model};
    std::unique_ptr<IslandView> view;
    std::vector<Clicked> clicks;

    void SetUp() override
    {
        test::writeSamplePictures(folder.path());
        hosts.clicked = [this](const std::vector<spec::Action>& actions, const ClickValues& values) {
            clicks.push_back({actions, values});
        };
        model.screenWidth = 900;
        view = std::make_unique<IslandView>(model, images);
        view->resize(900, 760);
    }

    void show(const Rendered& rendered, bool expanded)
    {
        IslandContent content;
        content.rendered = rendered;
        content.base = folder.path();
        content.key = QStringLiteral("sample");
        model.setContent(content);
        model.setExpanded(expanded);
        waitForPictures();
        view->settle();
    }

    void waitForPictures()
    {
        // Pictures load on worker threads; give them a moment and let the view take them in.
        tessellon::testing::runEventsFor(300);
    }

    QImage render(const std::string& name, bool settled = true)
    {
        if (settled)
            view->settle();
        QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(92, 112, 140)); // a desktop behind the island
        QPainter painter(&image);
        view->render(&painter);
        painter.end();
        EXPECT_TRUE(image.save(screenshotPath(name)));
        return image;
    }

    // Pixels in the rectangle (widget points) that stand out from the island's black.
    static int ink(const QImage& image, const QRectF& rect)
    {
        const QRect pixels = QRectF(rect.topLeft() * 2, rect.size() * 2).toAlignedRect().intersected(image.rect());
        int count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) > 60)
                    ++count;
        return count;
    }

    void expectSaneGeometry()
    {
        const QRectF rect = view->islandRect();
        for (double value : {rect.x(), rect.y(), rect.width(), rect.height()})
            EXPECT_TRUE(std::isfinite(value));
        EXPECT_NEAR(rect.width(), geometry::islandWidth(model), 0.5);
        EXPECT_EQ(model.size, rect.size());
    }

    QPoint centreOf(const std::string& identity)
    {
        const auto rect = view->itemRect(identity);
        EXPECT_TRUE(rect.has_value()) << identity;
        return rect ? rect->center().toPoint() : QPoint();
    }

    void hover(QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), view->mapToGlobal(QPointF(point)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }

    void click(QPoint point)
    {
        QTest::mouseMove(view.get(), point);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, point);
    }

    // One notch of a mouse wheel over the point: down (towards the card's end) or up.
    void wheel(QPointF point, bool down)
    {
        QWheelEvent event(point, view->mapToGlobal(point), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    // Scrolls a card taller than it may be until the item is wholly in sight; its rectangle then.
    QRectF inSight(const std::string& identity)
    {
        for (int notch = 0; notch < 200; ++notch) {
            const auto rect = view->itemRect(identity);
            const auto shown = view->scrolledBlocks();
            if (!rect || !shown || shown->contains(*rect))
                return rect.value_or(QRectF());
            wheel(shown->center(), rect->top() > shown->top());
        }
        ADD_FAILURE() << identity << " never came into sight";
        return {};
    }
};

} // namespace

TEST_F(IslandViewTest, CompactRowsInNotchAndPillMode)
{
    const Rendered glyphs = test::everyGlyph();
    show(glyphs, false);
    QImage notch = render("compact-notch");
    expectSaneGeometry();
    const QRectF island = view->islandRect();
    EXPECT_EQ(island.height(), 32);
    // Both wings carry ink beside the notch, and the notch's own span stays black.
    EXPECT_GT(ink(notch, QRectF(island.left(), 0, (island.width() - 185) / 2, 32)), 50);
    EXPECT_GT(ink(notch, QRectF(island.right() - (island.width() - 185) / 2, 0, (island.width() - 185) / 2, 32)), 50);
    EXPECT_EQ(ink(notch, QRectF(view->width() / 2.0 - 185 / 2.0, 4, 185, 24)), 0) << "the notch stays in the middle";

    model.setPrefersPill(true);
    view->settle();
    QImage pill = render("compact-pill");
    expectSaneGeometry();
    EXPECT_EQ(view->islandRect().top(), 33 + 6);
    EXPECT_GT(ink(pill, view->islandRect()), 200);

    Rendered simple;
    simple.leading = Glyph{Glyph::Symbol{"bolt.fill", std::optional<spec::UnicodeText>("yellow")}};
    simple.trailing = Glyph{Glyph::Text{"12:04"}};
    show(simple, false);
    render("compact-pill-simple");
    model.setPrefersPill(false);
    view->settle();
    render("compact-notch-simple");
    expectSaneGeometry();
}

TEST_F(IslandViewTest, TypicalCardAndEveryBlock)
{
    model.setRingDots(IslandModel::RingDots{1, 4});
    hosts.switchHint = [] { return QStringLiteral("⌃⇥"); };
    hosts.searchHint = [] { return std::optional<QString>(QStringLiteral("Super+Space")); };
    show(test::typicalCard(), true);
    QImage typical = render("card-typical-notch");
    expectSaneGeometry();
    for (const char* identity : {"0.text", "1.text", "2.sparkline", "3.progress", "4.list", "6.note"}) {
        const auto rect = view->itemRect(identity);
        ASSERT_TRUE(rect) << identity;
        EXPECT_GT(ink(typical, *rect), 20) << identity;
        EXPECT_LE(rect->right(), view->islandRect().right() - 29) << identity << " stays inside the card's padding";
    }
    EXPECT_GT(ink(typical, *view->itemRect("ringDots")), 10);
    EXPECT_GT(ink(typical, *view->itemRect("searchHint")), 10);

    model.setPrefersPill(true);
    model.setNewIdeas(3);
    view->settle();
    render("card-typical-pill-ideas");
    expectSaneGeometry();

    model.setPrefersPill(false);
    model.setNewIdeas(0);
    model.setRingDots(std::nullopt);
    show(test::everyBlock(), true);
    QImage every = render("card-every-block");
    expectSaneGeometry();
    for (const char* identity : {"0.text", "1.text", "2.code", "3.markdown", "5.bars", "7.slider", "8.swatches:cover.png",
             "10.list", "11.input"}) {
        const auto rect = view->itemRect(identity);
        ASSERT_TRUE(rect) << identity;
        EXPECT_GT(ink(every, *rect), 20) << identity;
    }
    EXPECT_LE(view->islandRect().bottom(), 760) << "the sample fits the panel";
}

TEST_F(IslandViewTest, EmptyIslandsAndTheIdeasStrip)
{
    struct Case {
        const char* name;
        bool pill;
        int ideas;
        bool hasNotch;
        double opacity; // whether anything is drawn
    };
    const Case cases[] = {
        {"empty-notch", false, 0, true, 1},
        {"empty-notch-no-camera", false, 0, false, 0},
        {"empty-pill", true, 0, true, 0},
        {"ideas-notch", false, 3, true, 1},
        {"ideas-pill", true, 1, true, 1},
    };
    for (const Case& c : cases) {
        model.setContent(std::nullopt);
        model.setPrefersPill(c.pill);
        model.setNewIdeas(c.ideas);
        model.setHasNotch(c.hasNotch);
        view->settle();
        const QImage image = render(c.name);
        const QRectF island = view->islandRect();
        int dark = 0;
        const QRect pixels = QRectF(island.topLeft() * 2, island.size() * 2).toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) < 20)
                    ++dark;
        EXPECT_EQ(dark > 0, c.opacity > 0) << c.name;
        if (c.ideas > 0) {
            EXPECT_GT(ink(image, QRectF(island.left(), island.bottom() - 24, island.width(), 24)), 100) << c.name;
        }
    }
}

// A row with a spacer: short texts keep their own width and a long text cut to one line takes the
// rest of the row, up to its end, instead of an even share beside an empty one.
TEST_F(IslandViewTest, ARowsLongTextTakesWhatItsNeighboursLeaveBeforeTheSpacer)
{
    using B = Rendered::Block;
    const auto caption = [](const std::string& text, Rendered::Truncation cut = Rendered::Truncation::tail) {
        return B{B::Text{text, Rendered::TextStyle::caption, std::nullopt, std::int64_t(1), cut}};
    };
    const struct {
        const char* name;
        std::string location;
        bool fills; // the location reaches the row's end
    } cases[] = {
        {"a long address cut in the middle", "https://meet.example.com/" + std::string(120, 'x') + "/end", true},
        {"a short place", "Room 4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered rendered;
        rendered.expanded = Rendered::Expanded{};
        rendered.expanded->title = "Next meeting";
        rendered.expanded->blocks.push_back(B{B::Row{{caption("in 5 min"), caption("14:00"),
            caption(c.location, Rendered::Truncation::middle), B{B::Spacer{}}}, {}}});
        show(rendered, true);
        const auto row = view->itemRect("0.row");
        const auto starts = view->itemRect("0.text");
        const auto at = view->itemRect("1.text");
        const auto place = view->itemRect("2.text");
        ASSERT_TRUE(row && starts && at && place);
        EXPECT_LT(starts->width(), 70) << "a short text keeps its own width";
        EXPECT_LT(at->width(), 50);
        // Up to the row's end, but for the spacing before the spacer.
        if (c.fills)
            EXPECT_GE(place->right(), row->right() - 14.5);
        else
            EXPECT_LT(place->width(), 60);
    }
}

// Under a right-to-left layout (the application's, as an Arabic or Hebrew locale sets it) the card
// mirrors: a row runs from the right and a block narrower than the card sits at its right edge.
TEST_F(IslandViewTest, ACardMirrorsUnderARightToLeftLayout)
{
    using B = Rendered::Block;
    const auto caption = [](const std::string& text) {
        return B{B::Text{text, Rendered::TextStyle::caption, std::nullopt, std::int64_t(1), Rendered::Truncation::tail}};
    };
    Rendered rendered;
    rendered.expanded = Rendered::Expanded{};
    rendered.expanded->title = "Next meeting";
    rendered.expanded->blocks.push_back(B{B::Row{{caption("in 5 min"), caption("14:00"), B{B::Spacer{}}}, {}}});
    B::Button button;
    button.label = "Join";
    rendered.expanded->blocks.push_back(B{button});
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool mirrored = direction == Qt::RightToLeft;
        SCOPED_TRACE(mirrored ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(direction);
        view = std::make_unique<IslandView>(model, images);
        view->resize(900, 760);
        show(rendered, true);
        const auto row = view->itemRect("0.row");
        const auto first = view->itemRect("0.text");
        const auto second = view->itemRect("1.text");
        const auto join = view->itemRect("1.button");
        ASSERT_TRUE(row && first && second && join);
        const auto close = view->itemRect("close");
        ASSERT_TRUE(close);
        if (mirrored) {
            EXPECT_NEAR(first->right(), row->right(), 0.5) << "the first child at the right end";
            EXPECT_LT(second->right(), first->left());
            EXPECT_NEAR(join->right(), row->right(), 0.5);
            EXPECT_LT(close->center().x(), row->center().x()) << "the close button at the left end";
        } else {
            EXPECT_NEAR(first->left(), row->left(), 0.5);
            EXPECT_GT(second->left(), first->right());
            EXPECT_NEAR(join->left(), row->left(), 0.5);
            EXPECT_GT(close->center().x(), row->center().x());
        }
        render(mirrored ? "card-right-to-left" : "card-left-to-right");
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(IslandViewTest, InteractiveBlocksReportTheirValues)
{
    Rendered rendered = test::everyBlock();
    show(rendered, true);

    // Button: its actions and no values.
    click(inSight("9.row").center().toPoint());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.back().actions, std::vector<spec::Action>{test::copy("play")});
    EXPECT_TRUE(clicks.back().values.empty());

    // List rows: an object's members, anything else under "value".
    const QRectF list = inSight("10.list");
    click(QPointF(list.center().x(), list.top() + 10).toPoint());
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks.back().values, (ClickValues{{"id", 0}, {"name", "Design review"}}));
    click(QPointF(list.center().x(), list.bottom() - 10).toPoint());
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks.back().values, (ClickValues{{"value", "plain string"}}));

    // Slider: a click is a drag of length zero; the value goes out rounded.
    const QRectF slider = inSight("7.slider");
    const double labels = 30 + 10;
    const QRectF track = slider.adjusted(labels + 10, 0, -(labels + 10), 0);
    click(QPointF(track.left() + track.width() / 4, track.center().y()).toPoint());
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks.back().actions, std::vector<spec::Action>{test::copy("seek")});
    const double sent = *clicks.back().values.at("value").number();
    EXPECT_NEAR(sent, 60, 3);
    EXPECT_EQ(sent, std::round(sent));

    // Swatches: the colour as hex.
    const QRectF swatches = inSight("8.swatches:cover.png");
    click(QPointF(swatches.left() + 18, swatches.top() + 18).toPoint());
    ASSERT_EQ(clicks.size(), 5u);
    const std::string* hex = clicks.back().values.at("hex").string();
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 7u);
    EXPECT_EQ(hex->front(), '#');

    // Input: the trimmed text on Return, which empties the field; nothing for a blank field.
    auto* field = view->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("  hello "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(clicks.size(), 6u);
    EXPECT_EQ(clicks.back().values, (ClickValues{{"text", "hello"}}));
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 6u);
}

TEST_F(IslandViewTest, TitleBarDotsAndStripReachTheirHosts)
{
    int closed = 0;
    int launcher = 0;
    int ideas = 0;
    std::vector<int> steps;
    hosts.closed = [&] { ++closed; };
    hosts.openLauncher = [&] { ++launcher; };
    hosts.openIdeas = [&] { ++ideas; };
    hosts.switched = [&](int step) { steps.push_back(step); };
    hosts.searchHint = [] { return std::optional<QString>(QStringLiteral("Super+Space")); };
    model.setRingDots(IslandModel::RingDots{1, 5});
    model.setNewIdeas(2);
    show(test::typicalCard(), true);

    click(centreOf("close"));
    click(centreOf("searchHint"));
    click(centreOf("ideas"));
    const QRectF dots = *view->itemRect("ringDots");
    click(QPointF(dots.left() + 17 + 10 + 10 + 5, dots.center().y()).toPoint()); // the fourth dot (index 3)
    click(QPointF(dots.left() + 4, dots.center().y()).toPoint());               // the first
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(launcher, 1);
    EXPECT_EQ(ideas, 1);
    EXPECT_EQ(steps, (std::vector<int>{2, -1}));

    // A compact button glyph sends its own actions with no values.
    model.setRingDots(std::nullopt);
    show(test::everyGlyph(), false);
    click(centreOf("4.button.xmark.circle.fill"));
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().actions, std::vector<spec::Action>{test::copy("button")});
    EXPECT_TRUE(clicks.back().values.empty());
}

TEST_F(IslandViewTest, ContextMenuAndPillDrag)
{
    std::vector<std::string> opened;
    hosts.widgetList = [] { return std::vector<IslandModel::WidgetEntry>{{"cal", "Calendar & Mail"}, {"music", "Music"}}; };
    hosts.openWidget = [&](const std::string& id) { opened.push_back(id); };
    {
        auto menu = view->contextMenu();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Open Tessellon…"), QString(), QStringLiteral("Show Widget"),
                             QStringLiteral("Style")}));
    }
    show(test::typicalCard(), false);
    auto menu = view->contextMenu();
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Dismiss"));
    QMenu* widgets = menu->actions().at(3)->menu();
    ASSERT_TRUE(widgets);
    ASSERT_EQ(widgets->actions().size(), 2);
    EXPECT_EQ(widgets->actions().at(0)->text(), QStringLiteral("Calendar && Mail"));
    widgets->actions().at(1)->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"music"});
    QMenu* style = menu->actions().at(4)->menu();
    style->actions().at(1)->trigger();
    EXPECT_TRUE(model.prefersPill());

    // Dragging the pill to the left third of the screen.
    view->settle();
    int resized = 0;
    QObject::connect(&model, &IslandModel::resizeWanted, &model, [&] { ++resized; });
    const QPoint start = view->islandRect().center().toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view.get(), start + QPoint(-3, 0));
    EXPECT_FALSE(model.dragOffset()) << "under 6 points is no drag";
    QTest::mouseMove(view.get(), start + QPoint(-120, 0));
    EXPECT_EQ(model.dragOffset(), -120);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(200, start.y()));
    EXPECT_EQ(model.pillSpot(), IslandModel::Spot::left);
    EXPECT_FALSE(model.dragOffset());
    EXPECT_GE(resized, 1);
    view->settle();
    EXPECT_EQ(view->islandRect().left(), 8);
    render("pill-left");

    // A forced pill does not drag.
    model.pillOnly = true;
    model.setPillSpot(IslandModel::Spot::center);
    view->settle();
    const QPoint centre = view->islandRect().center().toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(view.get(), centre + QPoint(-200, 0));
    EXPECT_FALSE(model.dragOffset());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, centre + QPoint(-200, 0));
}

TEST_F(IslandViewTest, TimerRunsOnlyWhileSomethingMoves)
{
    Rendered still;
    still.leading = Glyph{Glyph::Symbol{"bolt.fill"}};
    still.trailing = Glyph{Glyph::Text{"42"}};
    show(still, false);
    EXPECT_FALSE(view->isAnimating()) << "an island at rest schedules no timer";

    // A change moves the island until its springs settle.
    still.trailing = Glyph{Glyph::Text{"a much longer text"}};
    IslandContent content = *model.content();
    content.rendered = still;
    model.setContent(content);
    EXPECT_TRUE(view->isAnimating());
    view->settle();
    EXPECT_FALSE(view->isAnimating());

    // A spinner moves with the clock for as long as it shows.
    still.trailing = Glyph{Glyph::Spinner{}};
    content.rendered = still;
    model.setContent(content);
    view->settle();
    EXPECT_TRUE(view->isAnimating());
    model.setContent(std::nullopt);
    view->settle();
    EXPECT_FALSE(view->isAnimating());
}

// However many rows a card lists, the island stays inside its panel (an island past X's 16-bit
// sizes is not shown at all) with the card's hints below the rows; the rows scroll, every one of
// them can be reached, and a refresh of the same card keeps where the user scrolled to.
TEST_F(IslandViewTest, ACardOfThousandsOfRowsStaysInsideThePanelAndScrolls)
{
    const auto card = [](int count, const char* tag) {
        Rendered rendered;
        rendered.leading = Glyph{Glyph::Symbol{"doc.on.clipboard", std::nullopt}};
        Rendered::Expanded expanded;
        expanded.title = "Clipboard";
        Rendered::Block::List list;
        for (int i = 0; i < count; ++i) {
            Rendered::ListRow row;
            row.title = "Clip " + std::to_string(i) + tag;
            if (i % 2)
                row.subtitle = "copied a while ago";
            row.item = core::JSONValue::object({{"id", i}});
            row.actions = {test::copy("row")};
            list.rows.push_back(row);
        }
        expanded.blocks.push_back(Rendered::Block{list});
        rendered.expanded = expanded;
        Rendered::Key newest;
        newest.combo = *spec::KeyCombo::parse("1");
        newest.label = "Copy the newest";
        rendered.keys = {newest};
        return rendered;
    };
    const double most = geometry::panelHeight - geometry::shadowRoom;
    for (const int count : {5, 300, 1000, 4000}) {
        SCOPED_TRACE(count);
        clicks.clear();
        model.setContent(std::nullopt);
        view->settle();
        show(card(count, ""), true);
        const QRectF island = view->islandRect();
        EXPECT_LE(island.bottom(), most);
        EXPECT_EQ(model.size.height(), island.height());
        const auto shown = view->scrolledBlocks();
        ASSERT_EQ(shown.has_value(), count > 5);
        if (!shown)
            continue;
        EXPECT_LT(shown->bottom() + 20, island.bottom()) << "the key hints stay below the rows";
        EXPECT_GT(shown->height(), 200);
        if (count == 4000)
            render("card-4000-rows-top");

        // Wheel notches scroll; a large pixel delta goes to the end and no further.
        const QRectF list = *view->itemRect("0.list");
        wheel(shown->center(), true);
        EXPECT_LT(view->itemRect("0.list")->top(), list.top());
        QWheelEvent far(shown->center(), view->mapToGlobal(shown->center()), QPoint(0, -10'000'000), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &far);
        const QRectF end = *view->itemRect("0.list");
        EXPECT_NEAR(end.bottom(), shown->bottom(), 0.5);
        if (count == 4000)
            render("card-4000-rows-end");
        click(QPointF(shown->center().x(), shown->bottom() - 8).toPoint());
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks.back().values, (ClickValues{{"id", count - 1}}));

        // A refresh (every second, say) keeps the place; rows scrolled away take no clicks.
        show(card(count, " again"), true);
        EXPECT_EQ(*view->itemRect("0.list"), end);
        click(QPointF(shown->center().x(), shown->top() - 4).toPoint());
        EXPECT_EQ(clicks.size(), 1u);
    }
}

// The launcher's answer as the agent streams it in five chunks (a line, two bullets, a fenced block
// and a closing sentence), longer than the card: the card follows the stream, shows that more is
// there, keeps still once the user scrolled up, and brings the last sentence into sight by the
// wheel and by the keys a card's field leaves alone.
TEST_F(IslandViewTest, AStreamedAnswerLongerThanTheCardScrollsAndFollowsTheStream)
{
    std::ifstream file(std::string(SHIPPED_WIDGETS) + "/system/ai/widget.json", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const spec::WidgetSpec launcher = spec::WidgetSpec::fromJSON(bytes.str());
    std::string fence = "```\n";
    for (int i = 1; i <= 30; ++i)
        fence += "step " + std::to_string(i) + ": copied the build folder\n";
    fence += "```\n\n";
    const std::vector<std::string> chunks{"The build fails in its last step.\n\n",
        "- the cache is older than the compiler\n- the runner's disk is full\n\n", fence,
        "Clear the cache and free some space, ", "then run it again: the last sentence."};
    std::string reply;
    const auto showAnswer = [&](const char* state) {
        const auto data = core::JSONValue::object({{"chat", core::JSONValue::object({{"question", "Why does the build fail?"},
                                                                 {"reply", reply}, {"agent", "Scripted"}})}});
        const auto rendered = spec::render(launcher, state, data);
        ASSERT_TRUE(rendered);
        show(*rendered, true);
    };
    const auto answer = [&] { return view->itemRect("0.markdown").value_or(QRectF()); };
    const auto endInSight = [&] {
        const auto shown = view->scrolledBlocks();
        return shown && std::abs(answer().bottom() - shown->bottom()) < 0.5;
    };

    showAnswer("answering");
    for (std::size_t i = 0; i < 3; ++i) {
        reply += chunks[i];
        showAnswer("answering");
    }
    ASSERT_TRUE(view->scrolledBlocks()) << "the answer is taller than the card may be";
    EXPECT_TRUE(endInSight()) << "the card follows the stream";
    const auto sign = view->scrollSign();
    ASSERT_TRUE(sign);
    EXPECT_GT(sign->left(), view->scrolledBlocks()->right());
    EXPECT_LT(sign->right(), view->islandRect().right());
    EXPECT_GT(sign->top(), view->scrolledBlocks()->top()) << "the bar stands where the shown part lies: low";
    const QImage streaming = render("answer-streaming");
    EXPECT_GT(ink(streaming, *sign), 0) << "the sign is drawn";
    const QRectF aboveShown(view->scrolledBlocks()->left(), view->scrolledBlocks()->top() - 10, view->scrolledBlocks()->width(), 9);
    EXPECT_EQ(ink(streaming, aboveShown), 0) << "lines scrolled away are not drawn over the title";

    // Scrolled up, the view keeps still while the rest streams in; the sign says more is below.
    const auto shown = *view->scrolledBlocks();
    wheel(shown.center(), false);
    wheel(shown.center(), false);
    const QRectF scrolledUp = answer();
    for (std::size_t i = 3; i < chunks.size(); ++i) {
        reply += chunks[i];
        showAnswer("answering");
        EXPECT_EQ(answer().top(), scrolledUp.top()) << "chunk " << i;
    }
    EXPECT_GT(answer().bottom(), shown.bottom() + 40) << "the last sentence is below the card's end";
    EXPECT_LT(view->scrollSign()->bottom(), shown.bottom() - 1);
    render("answer-scrolled-up");

    // The keys bring the end into sight, and the wheel does from the top.
    for (int press = 0; press < 40 && !endInSight(); ++press)
        QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_TRUE(endInSight()) << "by the keys";
    const QImage byKeys = render("answer-end-by-keys");
    EXPECT_GT(ink(byKeys, QRectF(shown.left(), shown.bottom() - 20, shown.width(), 20)), 0) << "the last sentence is drawn";
    for (int press = 0; press < 40 && answer().top() < shown.top() - 0.5; ++press)
        QTest::keyClick(view.get(), Qt::Key_PageUp);
    EXPECT_NEAR(answer().top(), shown.top(), 0.5);
    for (int notch = 0; notch < 100 && !endInSight(); ++notch)
        wheel(shown.center(), true);
    EXPECT_TRUE(endInSight()) << "by the wheel";

    // Back at the end, the view keeps to it: the finished answer brings Copy, New question and the
    // follow-up field into sight, and the arrows typed in that field scroll the card.
    showAnswer("answered");
    const auto field = view->itemRect("2.input");
    ASSERT_TRUE(field && view->scrolledBlocks());
    EXPECT_TRUE(view->scrolledBlocks()->contains(*field)) << "the follow-up field is in sight";
    render("answer-answered");
    QLineEdit* edit = view->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const double before = answer().top();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_GT(answer().top(), before) << "Up in the field scrolls the card";
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text(), QStringLiteral("x")) << "letters still go to the field";

    // A list that fills while its end shows stays at its top: only streamed text is followed.
    Rendered list;
    list.expanded = Rendered::Expanded{};
    Rendered::Block::List rows;
    const auto grow = [&](int count) {
        rows.rows.clear();
        for (int i = 0; i < count; ++i) {
            Rendered::ListRow row;
            row.title = "Clip " + std::to_string(i);
            rows.rows.push_back(row);
        }
        list.expanded->blocks = {Rendered::Block{rows}};
        show(list, true);
    };
    model.setContent(std::nullopt);
    view->settle();
    grow(0);
    grow(400);
    ASSERT_TRUE(view->scrolledBlocks());
    EXPECT_NEAR(view->itemRect("0.list")->top(), view->scrolledBlocks()->top(), 0.5);
}

// Right to left the whole card mirrors as its rows do: a progress bar and the player's slider fill
// from the right with the time gone at the right end, list rows and the launcher's rows put their
// picture at the right end, the key hints start at the right edge, and the scroll bar stands left.
TEST_F(IslandViewTest, BarsRowsHintsAndTheScrollSignMirrorRightToLeft)
{
    using B = Rendered::Block;
    Rendered rendered;
    rendered.expanded = Rendered::Expanded{};
    rendered.expanded->title = "Now playing";
    B::Progress progress;
    progress.fraction = 0.25;
    progress.label = "Copied";
    rendered.expanded->blocks.push_back(B{progress});
    Rendered::Slider slider;
    slider.value = 60;
    slider.max = 240;
    slider.format = spec::UnicodeText("time");
    rendered.expanded->blocks.push_back(B{slider});
    B::List list;
    for (int i = 0; i < 60; ++i) {
        Rendered::ListRow row;
        row.title = "Row " + std::to_string(i);
        row.symbol = spec::UnicodeText("doc.on.doc");
        list.rows.push_back(row);
    }
    rendered.expanded->blocks.push_back(B{list});
    Rendered::Key key;
    key.combo = *spec::KeyCombo::parse("space");
    key.label = "Play or pause";
    rendered.keys = {key};
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool mirrored = direction == Qt::RightToLeft;
        SCOPED_TRACE(mirrored ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(direction);
        view = std::make_unique<IslandView>(model, images);
        view->resize(900, 760);
        model.setContent(std::nullopt);
        show(rendered, true);
        const QImage image = render(mirrored ? "bars-right-to-left" : "bars-left-to-right");
        const auto bar = view->itemRect("0.progress");
        const auto track = view->itemRect("1.slider");
        const auto shown = view->scrolledBlocks();
        const auto sign = view->scrollSign();
        ASSERT_TRUE(bar && track && shown && sign);
        // The bar's 6-point line at its foot: a quarter filled.
        const QRectF line(bar->left(), bar->bottom() - 6, bar->width(), 6);
        const QRectF leftEnd(line.left() + 8, line.top(), line.width() * 0.2, line.height());
        const QRectF rightEnd(line.right() - 8 - line.width() * 0.2, line.top(), line.width() * 0.2, line.height());
        EXPECT_GT(ink(image, mirrored ? rightEnd : leftEnd), ink(image, mirrored ? leftEnd : rightEnd) * 2) << "progress";
        // The slider between its times: a quarter filled (white fill against a faint track).
        const QRectF sliderLine(track->left() + 45, track->center().y() - 1, track->width() - 90, 2);
        const QRectF sliderLeft(sliderLine.left() + 4, sliderLine.top(), sliderLine.width() * 0.2, 2);
        const QRectF sliderRight(sliderLine.right() - 4 - sliderLine.width() * 0.2, sliderLine.top(), sliderLine.width() * 0.2, 2);
        EXPECT_GT(ink(image, mirrored ? sliderRight : sliderLeft), ink(image, mirrored ? sliderLeft : sliderRight) * 2) << "slider";
        // The list rows' pictures at the leading end of the rows in sight.
        const QRectF firstRow(shown->left(), std::max(shown->top(), view->itemRect("2.list")->top()), shown->width(), 36);
        const QRectF leftSquare(firstRow.left() + 8, firstRow.top() + 4, 28, 28);
        const QRectF rightSquare(firstRow.right() - 36, firstRow.top() + 4, 28, 28);
        EXPECT_GT(ink(image, mirrored ? rightSquare : leftSquare), 0) << "list row picture";
        // The scroll bar beside the blocks, on the side their lines end.
        EXPECT_EQ(sign->center().x() < shown->left(), mirrored);
        // The key hint under the blocks, starting at the card's leading edge.
        const QRectF hints(shown->left(), shown->bottom() + 4, shown->width(), 30);
        const QRectF hintsLeft(hints.left(), hints.top(), hints.width() / 3, hints.height());
        const QRectF hintsRight(hints.right() - hints.width() / 3, hints.top(), hints.width() / 3, hints.height());
        EXPECT_GT(ink(image, mirrored ? hintsRight : hintsLeft), 0) << "hints";
        EXPECT_EQ(ink(image, mirrored ? hintsLeft : hintsRight), 0) << "hints";

        // The launcher's rows: the picture and the title at the leading end, the key hint at the
        // other, as the field above them.
        std::ifstream file(std::string(SHIPPED_WIDGETS) + "/system/ai/widget.json", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        spec::WidgetMatch weather;
        weather.widget = "weather";
        weather.title = "Weather";
        weather.subtitle = "Widget";
        weather.symbol = "cloud.sun";
        hosts.search = [&](const QString&) { return std::vector<spec::WidgetMatch>{weather}; };
        const auto launcher = spec::render(spec::WidgetSpec::fromJSON(bytes.str()), "search", core::JSONValue::object({}));
        ASSERT_TRUE(launcher);
        model.setContent(std::nullopt);
        show(*launcher, true);
        // The field of the card shown (one of a card that left may linger hidden).
        QLineEdit* field = nullptr;
        for (QLineEdit* edit : view->findChildren<QLineEdit*>())
            if (!edit->isHidden())
                field = edit;
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("wea"));
        view->settle();
        render(mirrored ? "launcher-right-to-left" : "launcher-left-to-right");
        for (const char* identity : {"search.row.0", "search.row.1"}) {
            const auto* row = dynamic_cast<const SearchRowItem*>(view->item(identity));
            ASSERT_NE(row, nullptr) << identity;
            const QRectF frame = row->frame();
            const auto parts = row->parts();
            EXPECT_EQ(parts.picture.center().x() > frame.center().x(), mirrored) << identity;
            EXPECT_EQ(parts.title.right() <= parts.picture.left(), mirrored) << identity;
            if (!row->row().hint.isEmpty()) {
                EXPECT_EQ(parts.hint.center().x() < frame.center().x(), mirrored) << identity;
            }
            EXPECT_TRUE(frame.contains(parts.picture)) << identity;
        }
        hosts.search = [](const QString&) { return std::vector<spec::WidgetMatch>{}; };
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(IslandViewTest, KeepsBlockViewsByPositionAndKind)
{
    Rendered rendered = test::typicalCard();
    show(rendered, true);
    const auto before = view->itemRect("4.list");
    ASSERT_TRUE(before);
    // A new value of the same kind keeps the view; a new kind at the position replaces it.
    std::get<Rendered::Block::Text>(rendered.expanded->blocks[1].payload).text = "Changed";
    rendered.expanded->blocks[6] = Rendered::Block{Rendered::Block::Text{"was a note"}};
    IslandContent content = *model.content();
    content.rendered = rendered;
    model.setContent(content);
    EXPECT_TRUE(view->itemRect("1.text"));
    EXPECT_TRUE(view->itemRect("6.text"));
    EXPECT_FALSE(view->itemRect("6.note"));
    EXPECT_TRUE(view->isAnimating()) << "the replaced block fades";
    view->settle();
    EXPECT_FALSE(view->isAnimating());
}

// Typed text belongs to the widget it was typed into: after a switch to another widget whose card
// has a field in the same place, that field starts empty (and could not submit the old text).
TEST_F(IslandViewTest, ACardOfAnotherWidgetStartsWithEmptyFields)
{
    auto card = [](const char* placeholder) {
        Rendered rendered;
        rendered.expanded = Rendered::Expanded{};
        rendered.expanded->title = "Card";
        rendered.expanded->blocks.push_back(Rendered::Block{Rendered::Block::Input{placeholder, {}, false}});
        return rendered;
    };
    auto showWidget = [&](const char* id, const char* state, const char* placeholder) {
        IslandContent content;
        content.rendered = card(placeholder);
        content.base = folder.filePath(QString::fromLatin1(id));
        content.key = QString::fromLatin1(id) + QLatin1Char('.') + QString::fromLatin1(state);
        model.setContent(content);
        model.setExpanded(true);
        // While the old card fades, only the new card's field can be typed into.
        std::vector<std::string> shown;
        for (auto* edit : view->findChildren<QLineEdit*>())
            if (!edit->isHidden())
                shown.push_back(edit->placeholderText().toStdString());
        EXPECT_EQ(shown, std::vector<std::string>{placeholder}) << id;
        view->settle();
    };
    auto fieldText = [&] {
        auto* field = dynamic_cast<InputFieldItem*>(view->item("0.input"));
        return field && field->searchField() ? field->searchField()->text().toStdString() : std::string("(no field)");
    };
    showWidget("launcher", "main", "Search");
    QTest::keyClicks(dynamic_cast<InputFieldItem*>(view->item("0.input"))->searchField(), QStringLiteral("clip"));
    ASSERT_EQ(fieldText(), "clip");
    showWidget("launcher", "other", "Search");
    EXPECT_EQ(fieldText(), "clip") << "another state of the same widget keeps it";
    showWidget("timer", "idle", "how long");
    EXPECT_EQ(fieldText(), "") << "another widget's field starts empty";
    showWidget("launcher", "main", "Search");
    EXPECT_EQ(fieldText(), "") << "and so does the first widget's when it comes back";
}

TEST_F(IslandViewTest, DeepNestingIsCutAtTheViewsBound)
{
    using B = Rendered::Block;
    B deep{B::Input{"deep", {}, false}};
    for (int i = 0; i < 300; ++i) {
        std::vector<B> children;
        children.push_back(std::move(deep));
        deep = B{i % 2 ? B::Payload{B::Row{std::move(children), {}}} : B::Payload{B::Stack{std::move(children), {}}}};
    }
    Rendered rendered;
    rendered.expanded.emplace();
    rendered.expanded->blocks.push_back(std::move(deep));
    show(rendered, true);
    expectSaneGeometry();
    EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr) << "the input lies below the bound and is not built";
}

TEST_F(IslandViewTest, HoveringABarShowsItsValueAndDimsTheOthers)
{
    show(test::everyBlock(), true);
    const QRectF bars = *view->itemRect("5.bars");
    const double column = (bars.width() - 4 * 3) / 5;
    auto cell = [&](int i) { return QRectF(bars.left() + i * (column + 3), bars.top() + 16, column, 56); };
    const QRectF badgeArea(cell(1).left(), bars.top(), column, 16);
    // The Monday bar (5 of 10) fills the lower half of its column.
    const QPoint monday = QPointF(cell(0).center().x(), cell(0).bottom() - 10).toPoint();

    QImage before = render("bars-resting");
    EXPECT_EQ(ink(before, badgeArea), 0);
    hover(cell(1).center().toPoint());
    QImage hovered = render("bars-hovered");
    EXPECT_GT(ink(hovered, badgeArea), 20) << "the value badge shows above the bar";
    EXPECT_LT(qGray(hovered.pixel(monday * 2)), qGray(before.pixel(monday * 2))) << "the other bars dim";

    // Straight to the next bar: the badge follows.
    hover(cell(3).center().toPoint());
    QImage moved = render("bars-moved");
    EXPECT_EQ(ink(moved, badgeArea), 0);
    EXPECT_GT(ink(moved, QRectF(cell(3).left(), bars.top(), column, 16)), 20);
}

TEST_F(IslandViewTest, AClickThatRendersTheWidgetAnewStillSendsItsOwnActions)
{
    show(test::typicalCard(), true);
    // The runtime renders at once when a click changes the widget's data.
    hosts.clicked = [this](const std::vector<spec::Action>& actions, const ClickValues& values) {
        IslandContent content = *model.content();
        auto& list = std::get<Rendered::Block::List>(content.rendered.expanded->blocks[4].payload);
        for (auto& row : list.rows)
            row.actions = {test::copy("replaced")};
        model.setContent(content);
        clicks.push_back({actions, values});
    };
    const QRectF list = *view->itemRect("4.list");
    click(QPointF(list.center().x(), list.top() + 10).toPoint());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.back().actions, std::vector<spec::Action>{test::copy("Design review")});
}

TEST_F(IslandViewTest, ReportsItsSizeAndTheLevelItShowed)
{
    int resized = 0;
    QObject::connect(&model, &IslandModel::resizeWanted, &model, [&] { ++resized; });
    show(test::typicalCard(), false);
    EXPECT_EQ(model.shownLevel, 1);
    const int afterShow = resized;
    EXPECT_GE(afterShow, 1);
    // The same content again lays out to the same size: stored, but no call.
    model.setContent(*model.content());
    view->settle();
    EXPECT_EQ(resized, afterShow);

    model.setExpanded(true);
    EXPECT_EQ(model.shownLevel, 2);
    EXPECT_EQ(model.size.width(), 470);
    EXPECT_GT(resized, afterShow);
    model.setExpanded(false);
    EXPECT_EQ(model.shownLevel, 1);
    EXPECT_EQ(model.size, QSizeF(geometry::islandWidth(model), 32));
}

TEST_F(IslandViewTest, AShownPictureStaysWhileItsReplacementFails)
{
    LoadedImage image;
    image.setPath(QStringLiteral("cover.png"), folder.path(), images);
    waitForPictures();
    ASSERT_TRUE(image.image(images));
    const QSize cover = image.image(images)->size();
    image.setPath(QStringLiteral("missing.png"), folder.path(), images);
    waitForPictures();
    ASSERT_TRUE(image.image(images));
    EXPECT_EQ(image.image(images)->size(), cover) << "a missing file keeps the old picture";
    image.setPath(QStringLiteral("https://127.0.0.1:1/x.png"), folder.path(), images);
    EXPECT_FALSE(image.image(images)) << "a web picture starts empty";
    EXPECT_FALSE(image.isTemplate());
    image.setPath(QStringLiteral("icon.svg"), folder.path(), images);
    EXPECT_TRUE(image.isTemplate());
    image.setPath(QStringLiteral("ICON.SVG"), folder.path(), images);
    EXPECT_FALSE(image.isTemplate()) << "only the lower-case extension draws as a template";
}

TEST_F(IslandViewTest, ClicksCountOnlyInsideTheOutline)
{
    Rendered rendered;
    rendered.leading = Glyph{Glyph::Button{"xmark", {test::copy("button")}}};
    show(rendered, false);
    const QRectF island = view->islandRect();
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {island.center(), true},
        {QPointF(island.left() + 2, island.bottom() - 2), false}, // the rounded bottom corner
        {QPointF(island.center().x(), island.bottom() + 4), false},
        {QPointF(island.left() - 20, island.top() + 10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->containsPoint(c.point), c.inside) << c.point.x() << "," << c.point.y();
    // Hidden islands take no clicks.
    model.setContent(std::nullopt);
    model.setHasNotch(false);
    view->settle();
    EXPECT_FALSE(view->containsPoint(view->islandRect().center()));
}

TEST_F(IslandViewTest, OpeningACardMovesThroughFiniteShapes)
{
    show(test::typicalCard(), false);
    const double compact = view->islandRect().width();
    model.setExpanded(true);
    // The first frames, however late a loaded machine gives them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->islandRect().width() > compact; }, 3000));
    const QRectF midway = view->islandRect();
    for (double value : {midway.x(), midway.y(), midway.width(), midway.height()})
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_GT(midway.width(), compact);
    EXPECT_LT(midway.width(), 470 * 1.1);
    render("card-opening", false);
    view->settle();
    EXPECT_EQ(view->islandRect().width(), 470);
}

TEST_F(IslandViewTest, ClockDrivenItemsSetThePaceOfTheFrames)
{
    struct Case {
        std::optional<Glyph> glyph;
        std::optional<int> interval; // none: no timer at all
    };
    const Case cases[] = {
        {Glyph{Glyph::Spinner{}}, IslandView::frameMs},
        {Glyph{Glyph::Equalizer{true}}, IslandView::frameMs},
        {Glyph{Glyph::Tessellons{}}, 190},
        {Glyph{Glyph::Equalizer{false}}, std::nullopt},
        {Glyph{Glyph::Group{{Glyph{Glyph::Tessellons{}}, Glyph{Glyph::Spinner{}}}}}, IslandView::frameMs},
    };
    for (const Case& c : cases) {
        Rendered rendered;
        rendered.trailing = c.glyph;
        show(rendered, false);
        EXPECT_EQ(view->isAnimating(), c.interval.has_value()) << c.glyph->identity();
        if (c.interval) {
            EXPECT_EQ(view->frameInterval(), *c.interval) << c.glyph->identity();
        }
    }
}

// Values that change while the island shows them move there over a moment (bars grow, figures
// roll, a title cross-fades, an equaliser settles to rest, the ideas count counts up), and once
// there the island schedules no timer.
TEST_F(IslandViewTest, ChangedValuesAnimateAndThenRest)
{
    using B = Rendered::Block;
    auto card = [](std::vector<B> blocks, const char* title = "Card") {
        Rendered rendered;
        rendered.leading = Glyph{Glyph::Symbol{"timer"}};
        rendered.expanded = Rendered::Expanded{};
        rendered.expanded->title = title;
        rendered.expanded->blocks = std::move(blocks);
        return rendered;
    };
    auto bars = [](double a, double b) { return B{B::Bars{{{"a", a}, {"b", b}}, std::nullopt}}; };
    auto ring = [](const char* label) { return B{B::Ring{0.5, std::nullopt, spec::UnicodeText(label), Rendered::ChartSize::large}}; };
    auto compactText = [](const char* text) {
        Rendered rendered;
        rendered.leading = Glyph{Glyph::Symbol{"timer"}};
        rendered.trailing = Glyph{Glyph::Text{text}};
        return rendered;
    };
    struct Case {
        const char* name;
        Rendered before;
        Rendered after;
        bool expanded = true;
        int ideasBefore = 0;
        int ideasAfter = 0;
    };
    const Case cases[] = {
        {"bars", card({bars(10, 2)}), card({bars(2, 10)})},
        {"ring-label", card({ring("25")}), card({ring("24")})},
        {"text-glyph", compactText("4:59"), compactText("4:58"), false},
        {"equalizer", card({B{B::Equalizer{true}}}), card({B{B::Equalizer{false}}})},
        {"card-title", card({}, "Ends at 10:05"), card({}, "Ends at 10:06")},
        {"ideas-count", compactText("tea"), compactText("tea"), false, 2, 3},
    };
    // The island as drawn now, at its own size.
    auto picture = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view->render(&painter);
        return image;
    };
    for (const Case& c : cases) {
        model.setContent(std::nullopt);
        model.setNewIdeas(c.ideasBefore);
        show(c.before, c.expanded);
        // An equaliser that was bouncing stops somewhere in its bounce.
        QTest::qWait(120);
        IslandContent content = *model.content();
        content.rendered = c.after;
        model.setContent(content);
        model.setNewIdeas(c.ideasAfter);
        EXPECT_TRUE(view->isAnimating()) << c.name;
        QTest::qWait(90);
        const QImage midway = picture();
        view->settle();
        EXPECT_FALSE(view->isAnimating()) << c.name << ": at rest";
        const QImage end = picture();
        EXPECT_NE(midway, end) << c.name << ": the change is shown on its way";
    }
}

// The bars move from their old heights to their new ones in 0.3 s, easing in and out.
TEST_F(IslandViewTest, BarsMoveToTheirNewValues)
{
    using B = Rendered::Block;
    Rendered rendered;
    rendered.expanded = Rendered::Expanded{};
    rendered.expanded->blocks = {B{B::Bars{{{"", 1}, {"", 10}}, std::nullopt}}};
    show(rendered, true);
    const QRectF chart = *view->itemRect("0.bars");
    // The first bar's height in points: its lit pixels in the column at its centre.
    auto firstBar = [&](const QImage& image) {
        const int x = int((chart.left() + chart.width() / 4) * 2);
        int tinted = 0;
        for (int y = int(chart.top() * 2); y < int(chart.bottom() * 2); ++y)
            tinted += qGray(image.pixel(x, y)) > 60;
        return tinted / 2.0;
    };
    const double low = firstBar(render("bars-low"));
    std::get<B::Bars>(rendered.expanded->blocks[0].payload).bars[0].value = 10;
    IslandContent content = *model.content();
    content.rendered = rendered;
    model.setContent(content);
    QTest::qWait(150);
    const double midway = firstBar(render("bars-rising", false));
    const double high = firstBar(render("bars-high"));
    EXPECT_NEAR(low, 5.6, 1.5);
    EXPECT_NEAR(high, 56, 1.5);
    EXPECT_GT(midway, low + 5) << "on its way up";
    EXPECT_LT(midway, high - 5) << "not there at once";
}

// Over the ideas strip the pointer is a pointing hand, over Markdown an I-beam; dragging over
// Markdown selects its text.
TEST_F(IslandViewTest, PointerShapesAndSelectableMarkdown)
{
    using B = Rendered::Block;
    Rendered rendered;
    rendered.expanded = Rendered::Expanded{};
    rendered.expanded->blocks = {B{B::Markdown{"Select **this** text", std::nullopt}}};
    model.setNewIdeas(2);
    show(rendered, true);
    const struct {
        const char* item;
        Qt::CursorShape shape;
    } cases[] = {{"ideas", Qt::PointingHandCursor}, {"0.markdown", Qt::IBeamCursor}};
    for (const auto& c : cases) {
        hover(centreOf(c.item));
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.item;
    }
    hover(view->islandRect().topLeft().toPoint() + QPoint(40, 10));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    const QRectF text = *view->itemRect("0.markdown");
    const QImage before = render("markdown-unselected");
    const QPoint from = QPointF(text.left() + 1, text.center().y()).toPoint();
    const QPoint to = QPointF(text.left() + 120, text.center().y()).toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.get(), to);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    const QImage after = render("markdown-selected");
    EXPECT_GT(ink(after, text), ink(before, text) + 50) << "the selection is highlighted";
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_TRUE(QGuiApplication::clipboard()->text(QClipboard::Selection).startsWith(QStringLiteral("Select this")));
    }
}

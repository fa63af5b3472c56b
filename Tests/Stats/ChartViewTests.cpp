// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/DailyChart.h"
#include "Tessellon/Stats/HeatmapChart.h"
#include "Tessellon/Stats/HourlyChart.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/Tooltip.h"
#include "TessellonCore/CalendarDays.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tessellon::stats::testing {
namespace {

using Range = StatsModel::Range;

QPalette chartDarkPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

// A chart over a model whose loads give fixed figures, in a window of its own.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setPalette(m_light); }
    void TearDown() override { QApplication::setPalette(m_light); }

    // A model of the days ending Tue 9 April 2024 in Berlin with the given figures.
    StatsModel& modelOf(Range range, core::Stats stats, std::vector<std::int64_t> activePerDay = {})
    {
        auto figures = std::make_shared<core::RangeStats>();
        figures->stats = std::move(stats);
        const core::CalendarDays days;
        const std::int64_t last = localTime(2024, 4, 9);
        const int count = StatsModel::daysBefore(range) + 1;
        for (int i = 0; i < count; ++i) {
            const std::size_t index = std::size_t(i);
            figures->days.push_back({days.addDays(last, i - count + 1), index < activePerDay.size() ? activePerDay[index] : 0});
        }
        m_model = std::make_unique<StatsModel>(
            range, [figures](const StatsModel::LoadRequest&) { return *figures; }, [] { return localTime(2024, 4, 9, 18); });
        m_model->reload();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_model->loading(); }, 5000));
        return *m_model;
    }

    // Puts the chart in a window 640 wide, padded like a card.
    template <typename Chart>
    Chart& show(Chart* chart, int width = 640)
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // Room above the chart, where a card's title would be and a bar's tooltip reaches.
        layout->setContentsMargins(16, 56, 16, 16);
        layout->addWidget(chart);
        m_window->resize(width, chart->height() + 72);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *chart;
    }

    QImage shoot(const QString& name)
    {
        QApplication::processEvents();
        const QImage image = m_window->grab().toImage();
        image.save(tessellon::testing::picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    static void moveTo(QWidget& chart, QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
    }
    static void leave(QWidget& chart)
    {
        QEvent leaving(QEvent::Leave);
        QApplication::sendEvent(&chart, &leaving);
    }

    // The chart's pixel at a point of its own, from a grab of the whole window.
    QColor pixel(QWidget& chart, QPointF at)
    {
        const QImage image = m_window->grab().toImage();
        const QPoint where = chart.mapTo(m_window.get(), at.toPoint()) * image.devicePixelRatio();
        return image.pixelColor(where);
    }

    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    QPalette m_light = QApplication::palette();
    std::unique_ptr<StatsModel> m_model;
    std::unique_ptr<QWidget> m_window;
};

core::Stats dayOfWork(std::int64_t day)
{
    core::Stats stats;
    const int minutes[24] = {0, 0, 0, 0, 0, 0, 0, 12, 35, 54, 60, 48, 20, 31, 58, 60, 42, 25, 8, 0, 15, 22, 0, 0};
    for (int h = 0; h < 24; ++h) {
        if (minutes[h])
            stats.hours[day + h * hour] = {minutes[h] * minute, minutes[h] * 41, 0, 0};
    }
    stats.hours[day + 9 * hour].activeMs = 59 * minute + 54000; // 59.9 minutes
    stats.hours[day + 9 * hour].keystrokes = 1234;
    return stats;
}

TEST(ChartStateTest, EveryAssignmentIsAnnounced)
{
    ChartState<std::int64_t> state;
    EXPECT_FALSE(state.value());
    QSignalSpy changes(&state, &ChartStateSignals::changed);
    state.setValue(5);
    state.setValue(5);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(state.value(), 5);
    state.setValue(std::nullopt);
    EXPECT_FALSE(state.value());
}

TEST_F(ChartTest, TheTooltipCard)
{
    QWidget host;
    Tooltip tooltip(&host);
    struct Case {
        const char* name;
        QStringList lines;
    };
    const Case cases[] = {
        {"one line", {QStringLiteral("9 Tue")}},
        {"two lines", {QStringLiteral("9 Tue, 14:00"), QStringLiteral("42 min active")}},
        {"a long line", {QStringLiteral("A window title far longer than the card could ever hold on one line of text")}},
        {"no lines", {}},
        {"markup stays text", {QStringLiteral("<b>Beta</b> &amp; more")}},
    };
    for (const Case& c : cases) {
        tooltip.setLines(c.lines);
        const QSize card = tooltip.cardSize();
        EXPECT_LE(card.width(), Tooltip::maxCardWidth) << c.name;
        int height = 2 * Tooltip::padding;
        double width = 0;
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            const QFont font = Tooltip::captionFont(i == 0 ? QFont::DemiBold : QFont::Normal);
            height += QFontMetrics(font).height() + (i ? Tooltip::lineSpacing : 0);
            width = std::max(width, QFontMetricsF(font).horizontalAdvance(c.lines[i]));
        }
        EXPECT_EQ(card.height(), height) << c.name << ": one row per line, never wrapped";
        EXPECT_EQ(card.width(), std::min(int(std::ceil(width)) + 2 * Tooltip::padding, Tooltip::maxCardWidth)) << c.name;
        EXPECT_EQ(tooltip.size(), card + QSize(2, 2) * Tooltip::shadowMargin) << c.name;
    }
    EXPECT_TRUE(tooltip.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ChartTest, HourlySelectionDimsTheOtherBars)
{
    const std::int64_t tuesday = localTime(2024, 4, 9);
    StatsModel& model = modelOf(Range::day, dayOfWork(tuesday));
    auto& active = show(new HourlyChart(model, HourlyChart::Metric::active));
    EXPECT_EQ(active.height(), 160);
    shoot(QStringLiteral("hourly-active"));
    const QColor series = seriesColor(active.palette());
    EXPECT_EQ(pixel(active, active.barRect(10).center()), series);
    EXPECT_EQ(pixel(active, active.barRect(14).center()), series);

    // The pointer over the 10th hour selects it.
    moveTo(active, active.barRect(9).center());
    ASSERT_TRUE(active.selection().value());
    EXPECT_TRUE(core::CalendarDays().sameHour(*active.selection().value(), tuesday + 9 * hour));
    EXPECT_TRUE(active.tooltip().isVisible());
    EXPECT_EQ(active.tooltip().lines(), (QStringList{QStringLiteral("9\u202fAM"), QStringLiteral("59 min active")}));
    shoot(QStringLiteral("hourly-active-selected"));
    EXPECT_EQ(pixel(active, active.barRect(9).center()), series);
    EXPECT_NE(pixel(active, active.barRect(14).center()), series) << "the other bars dim";
    // The card sits above the plot, centred on the bar, and lets the pointer through.
    const QRectF card = active.tooltipCard();
    EXPECT_NEAR(card.bottom(), active.plotRect().top() - 4, 1);
    EXPECT_NEAR(card.center().x(), active.barRect(9).center().x(), 1);
    const QPoint onCard = active.mapTo(m_window.get(), QPointF(card.center().x(), card.bottom() - 2).toPoint());
    EXPECT_EQ(m_window->childAt(onCard), &active) << "the card takes no pointer";

    // A date in none of the 24 hours dims every bar and shows no tooltip.
    active.selection().setValue(tuesday - hour);
    EXPECT_FALSE(active.tooltip().isVisible());
    EXPECT_NE(pixel(active, active.barRect(9).center()), series);
    EXPECT_NE(pixel(active, active.barRect(10).center()), series);

    leave(active);
    EXPECT_FALSE(active.selection().value());
    EXPECT_FALSE(active.tooltip().isVisible());
    EXPECT_EQ(pixel(active, active.barRect(14).center()), series);
}

TEST_F(ChartTest, TwoHourlyChartsKeepTheirOwnSelection)
{
    const std::int64_t tuesday = localTime(2024, 4, 9);
    StatsModel& model = modelOf(Range::day, dayOfWork(tuesday));
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    auto* active = new HourlyChart(model, HourlyChart::Metric::active);
    auto* keys = new HourlyChart(model, HourlyChart::Metric::keystrokes);
    layout->addWidget(active);
    layout->addWidget(keys);
    m_window->resize(640, 360);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    moveTo(*keys, keys->barRect(9).center());
    EXPECT_FALSE(active->selection().value());
    EXPECT_EQ(keys->tooltip().lines(), (QStringList{QStringLiteral("9\u202fAM"), QStringLiteral("1,234 keystrokes")}));
    shoot(QStringLiteral("hourly-both-metrics"));
}

// The hour labels never run into each other: a chart as wide as the When you work page gives it in
// a window of the least width drops every other label rather than let "12 AM" touch "3 AM".
TEST_F(ChartTest, HourLabelsStandApartAtEveryWidth)
{
    StatsModel& model = modelOf(Range::day, dayOfWork(localTime(2024, 4, 9)));
    struct Case {
        int width;
        std::size_t labels;
    };
    for (const Case c : {Case{640, 8}, Case{300, 4}, Case{192, 4}, Case{160, 2}}) {
        auto& chart = show(new HourlyChart(model, HourlyChart::Metric::active), c.width + 32);
        const auto rects = chart.hourLabelRects();
        EXPECT_EQ(rects.size(), c.labels) << c.width;
        for (std::size_t i = 0; i + 1 < rects.size(); ++i)
            EXPECT_GE(rects[i + 1].left() - rects[i].right(), 8) << c.width << ": labels " << i << " and " << i + 1;
        shoot(QStringLiteral("hourly-labels-%1").arg(c.width));
    }
}

TEST_F(ChartTest, HourlyChartOfAnEmptyDay)
{
    StatsModel& model = modelOf(Range::day, core::Stats());
    auto& chart = show(new HourlyChart(model, HourlyChart::Metric::active));
    for (std::size_t h = 0; h < 24; ++h)
        EXPECT_EQ(chart.barRect(h).height(), 0) << h;
    shoot(QStringLiteral("hourly-empty"));
}

TEST_F(ChartTest, DailyChartAxisByNumberOfDays)
{
    core::Stats none;
    StatsModel& week = modelOf(Range::week, none, {2 * hour, 5400000, 0, 7 * hour, 4 * hour + 20 * minute, 30 * minute, 6 * hour});
    auto& chart = show(new DailyChart(week));
    EXPECT_EQ(chart.height(), 160);
    EXPECT_DOUBLE_EQ(chart.barRect(2).height(), 0);
    EXPECT_NEAR(chart.barRect(1).height() / chart.barRect(3).height(), 1.5 / 7, 1e-9);
    shoot(QStringLiteral("daily-7-days"));

    moveTo(chart, chart.barRect(1).center());
    EXPECT_EQ(chart.tooltip().lines(), (QStringList{QStringLiteral("Thursday, Apr 4"), QStringLiteral("1h30m active")}));
    EXPECT_EQ(pixel(chart, chart.barRect(3).center()), seriesColor(chart.palette())) << "no bar dims";
    shoot(QStringLiteral("daily-7-days-selected"));

    // The zero-height day still has its tooltip.
    moveTo(chart, QPointF(chart.barRect(2).center().x(), chart.plotRect().center().y()));
    EXPECT_EQ(chart.tooltip().lines().value(1), QStringLiteral("0s active"));

    chart.selection().setValue(localTime(2024, 4, 20, 12));
    EXPECT_FALSE(chart.tooltip().isVisible()) << "a day outside the list";
    leave(chart);
    EXPECT_FALSE(chart.tooltip().isVisible());
}

TEST_F(ChartTest, DailyChartOfAMonth)
{
    std::vector<std::int64_t> active;
    for (int i = 0; i < 30; ++i)
        active.push_back((i * 37 % 11) * 40 * minute);
    StatsModel& month = modelOf(Range::month, core::Stats(), active);
    auto& chart = show(new DailyChart(month), 720);
    moveTo(chart, chart.barRect(29).center());
    EXPECT_TRUE(chart.tooltip().isVisible());
    EXPECT_NEAR(chart.tooltipCard().right(), chart.width(), 1) << "kept inside horizontally";
    shoot(QStringLiteral("daily-30-days-selected-last"));
}

TEST_F(ChartTest, HeatmapOfAWeekWithItsTooltipAtTheEdges)
{
    const core::CalendarDays days;
    core::Stats stats;
    const std::int64_t tuesday = localTime(2024, 4, 9);
    for (int d = 0; d < 7; ++d) {
        const std::int64_t day = days.addDays(tuesday, d - 6);
        for (int h = 7; h < 22; ++h)
            stats.hours[day + h * hour] = {((d * 7 + h * 13) % 70) * minute, 0, 0, 0};
    }
    stats.hours[tuesday + 14 * hour] = {42 * minute + 42000, 0, 0, 0};
    StatsModel& week = modelOf(Range::week, stats);
    auto& chart = show(new HeatmapChart(week));
    EXPECT_EQ(chart.height(), 198);
    shoot(QStringLiteral("heatmap-week"));

    moveTo(chart, chart.cellRect(6, 14).center());
    ASSERT_TRUE(chart.hover().value());
    EXPECT_EQ(chart.tooltip().lines(), (QStringList{QStringLiteral("9 Tue, 14:00"), QStringLiteral("42 min active")}));
    shoot(QStringLiteral("heatmap-week-hover"));

    struct Case {
        const char* name;
        QPointF at;
    };
    const Case cases[] = {
        {"left-edge", chart.cellRect(3, 0).center()},
        {"right-edge", chart.cellRect(3, 23).center()},
        {"top", chart.cellRect(0, 12).center()},
    };
    for (const Case& c : cases) {
        moveTo(chart, c.at);
        ASSERT_TRUE(chart.tooltip().isVisible()) << c.name;
        const QPointF centre = chart.tooltipCard().center();
        const QPointF expected = heatmapTooltipCentre(c.at, chart.width());
        EXPECT_NEAR(centre.x(), expected.x(), 1) << c.name;
        EXPECT_NEAR(centre.y(), expected.y(), 1) << c.name;
        shoot(QStringLiteral("heatmap-week-") + QString::fromLatin1(c.name));
    }

    // Hour 24, the right end of the scale, matches no cell.
    moveTo(chart, QPointF(chart.plotRect().right(), chart.cellRect(3, 23).center().y()));
    EXPECT_FALSE(chart.hover().value());
    EXPECT_FALSE(chart.tooltip().isVisible());
    moveTo(chart, chart.cellRect(2, 2).center());
    leave(chart);
    EXPECT_FALSE(chart.tooltip().isVisible());
}

TEST_F(ChartTest, HeatmapOfAMonthKeepsDaysOfTheSameLabelApart)
{
    // 30 days ending 2 March 2025: 1 February and 1 March are both "1 Sat".
    const core::CalendarDays days;
    core::Stats stats;
    stats.hours[localTime(2025, 2, 1) + 10 * hour] = {5 * minute, 0, 0, 0};
    stats.hours[localTime(2025, 3, 1) + 10 * hour] = {50 * minute, 0, 0, 0};
    auto figures = std::make_shared<core::RangeStats>();
    figures->stats = stats;
    for (int i = 0; i < 30; ++i)
        figures->days.push_back({days.addDays(localTime(2025, 2, 1), i), 0});
    m_model = std::make_unique<StatsModel>(
        Range::month, [figures](const StatsModel::LoadRequest&) { return *figures; }, [] { return localTime(2025, 3, 2, 18); });
    m_model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model->loading(); }, 5000));
    auto& chart = show(new HeatmapChart(*m_model), 720);
    EXPECT_EQ(chart.height(), 24 * 30 + 30);
    moveTo(chart, chart.cellRect(28, 10).center());
    ASSERT_TRUE(chart.hover().value());
    EXPECT_EQ(chart.hover().value()->cell.minutes, 50);
    EXPECT_EQ(chart.tooltip().lines(), (QStringList{QStringLiteral("1 Sat, 10:00"), QStringLiteral("50 min active")}));
    moveTo(chart, chart.cellRect(0, 10).center());
    EXPECT_EQ(chart.hover().value()->cell.minutes, 5);
    shoot(QStringLiteral("heatmap-month"));
}

TEST_F(ChartTest, HeatmapLooksTheSameDrawnStraightAndFromItsPicture)
{
    // The paint that opens the page draws the grid straight; a hover draws it from a picture made
    // then. Nothing may change under the pointer, the labels' edges neither.
    const struct {
        const char* name;
        bool dark;
        int width;
    } cases[] = {{"light", false, 640}, {"dark, an odd width", true, 533}};
    for (const auto& c : cases) {
        m_window.reset();
        QApplication::setPalette(c.dark ? chartDarkPalette() : m_light);
        core::Stats stats;
        const core::CalendarDays days;
        for (int d = 0; d < 7; ++d)
            stats.hours[days.addDays(localTime(2024, 4, 9), -d) + (8 + d) * hour] = {(10 + 7 * d) * minute, 0, 0, 0};
        auto& chart = show(new HeatmapChart(modelOf(Range::week, stats)), c.width);
        QApplication::processEvents();
        const QImage straight = m_window->grab().toImage();
        moveTo(chart, chart.cellRect(3, 12).center());
        ASSERT_TRUE(chart.hover().value()) << c.name;
        chart.tooltip().hide();
        EXPECT_TRUE(m_window->grab().toImage() == straight) << c.name;
    }
}

TEST_F(ChartTest, HeatmapCellsFollowNewFiguresAndPalettes)
{
    const core::CalendarDays days;
    auto figures = std::make_shared<core::RangeStats>();
    for (int i = 0; i < 7; ++i)
        figures->days.push_back({days.addDays(localTime(2024, 4, 3), i), 0});
    const std::int64_t tuesday = figures->days.back().day;
    figures->stats.hours[tuesday + 10 * hour] = {hour, 0, 0, 0};
    m_model = std::make_unique<StatsModel>(
        Range::week, [figures](const StatsModel::LoadRequest&) { return *figures; }, [] { return localTime(2024, 4, 9, 18); });
    m_model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model->loading(); }, 5000));
    auto& chart = show(new HeatmapChart(*m_model));
    const QPointF full = chart.cellRect(6, 10).center();
    const QPointF later = chart.cellRect(6, 11).center();
    EXPECT_EQ(pixel(chart, full), QColor(0x2a, 0x78, 0xd6));
    const QColor empty = pixel(chart, later);

    figures->stats.hours[tuesday + 11 * hour] = {hour, 0, 0, 0};
    m_model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model->loading(); }, 5000));
    EXPECT_EQ(pixel(chart, later), QColor(0x2a, 0x78, 0xd6)) << "the new figures are drawn";
    EXPECT_NE(empty, pixel(chart, later));

    m_window->setPalette(chartDarkPalette());
    QApplication::processEvents();
    EXPECT_EQ(pixel(chart, full), QColor(0x39, 0x87, 0xe5)) << "the dark palette's colour";
    moveTo(chart, full);
    shoot(QStringLiteral("heatmap-week-dark-hover"));
}

TEST_F(ChartTest, TheCardGoesWhereTheChartGoes)
{
    const std::int64_t tuesday = localTime(2024, 4, 9);
    StatsModel& model = modelOf(Range::day, dayOfWork(tuesday));
    auto& chart = show(new HourlyChart(model, HourlyChart::Metric::active));
    moveTo(chart, chart.barRect(9).center());
    ASSERT_EQ(chart.tooltip().parentWidget(), m_window.get()) << "the card reaches over the chart's parent";

    // Moved to another page, the chart takes its card along, hidden, and leaves nothing behind.
    auto other = std::make_unique<QWidget>();
    chart.setParent(other.get());
    EXPECT_FALSE(chart.tooltip().isVisible());
    EXPECT_TRUE(m_window->findChildren<Tooltip*>().isEmpty());

    // The card in the parent goes with the chart, and the parent may go first in either order.
    other->show();
    moveTo(chart, chart.barRect(9).center());
    EXPECT_EQ(chart.tooltip().parentWidget(), other.get());
    QPointer<Tooltip> card = &chart.tooltip();
    delete &chart;
    EXPECT_FALSE(card);
    auto* again = new HourlyChart(model, HourlyChart::Metric::active, other.get());
    again->resize(600, 160);
    moveTo(*again, again->barRect(9).center());
    again->raise(); // now after its card among the parent's children
    QPointer<HourlyChart> watched = again;
    card = &again->tooltip();
    other.reset();
    EXPECT_FALSE(watched);
    EXPECT_FALSE(card);
}

TEST_F(ChartTest, ColoursFollowEachChartsPaletteAndItsChanges)
{
    const std::int64_t tuesday = localTime(2024, 4, 9);
    StatsModel& model = modelOf(Range::day, dayOfWork(tuesday));
    auto& light = show(new HourlyChart(model, HourlyChart::Metric::active));
    HourlyChart dark(model, HourlyChart::Metric::active);
    dark.setPalette(chartDarkPalette());
    dark.resize(light.size());
    dark.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dark));
    const QImage darkImage = dark.grab().toImage();
    EXPECT_EQ(pixel(light, light.barRect(10).center()), QColor(0x2a, 0x78, 0xd6));
    EXPECT_EQ(darkImage.pixelColor((dark.barRect(10).center() * darkImage.devicePixelRatio()).toPoint()), QColor(0x39, 0x87, 0xe5));

    // The whole application turns dark: the light chart follows without a new load.
    QSignalSpy figures(&model, &StatsModel::figuresChanged);
    QApplication::setPalette(chartDarkPalette());
    QApplication::processEvents();
    EXPECT_EQ(pixel(light, light.barRect(10).center()), QColor(0x39, 0x87, 0xe5));
    EXPECT_EQ(figures.count(), 0);
    moveTo(light, light.barRect(15).center());
    shoot(QStringLiteral("hourly-dark-selected"));
}

TEST_F(ChartTest, ChartsAreNamedChartsForAssistiveTechnology)
{
    const std::int64_t tuesday = localTime(2024, 4, 9);
    StatsModel& model = modelOf(Range::day, dayOfWork(tuesday));
    auto& chart = show(new HourlyChart(model, HourlyChart::Metric::keystrokes));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Chart);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Keystrokes per hour"));
    EXPECT_TRUE(accessible->text(QAccessible::Description).contains(QStringLiteral("9\u202fAM: 1,234 keystrokes")));
    moveTo(chart, chart.barRect(9).center());
    QAccessibleInterface* tip = QAccessible::queryAccessibleInterface(&chart.tooltip());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->role(), QAccessible::ToolTip);
    EXPECT_EQ(tip->text(QAccessible::Name), QStringLiteral("9\u202fAM, 1,234 keystrokes"));
}

} // namespace
} // namespace tessellon::stats::testing

// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/ChartScales.h"
#include "Tessellon/Stats/DailyFigures.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/HeatmapFigures.h"
#include "Tessellon/Stats/HourlyFigures.h"
#include "TessellonCore/CalendarDays.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace tessellon::stats::testing {
namespace {

class FiguresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    core::CalendarDays calendar;
    DateText text;
};

core::Stats statsWithHours(const std::map<std::int64_t, core::HourStats>& hours)
{
    core::Stats stats;
    stats.hours = hours;
    return stats;
}

TEST_F(FiguresTest, HourlyPointsAreTwentyFourElapsedHours)
{
    const std::int64_t monday = localTime(2024, 4, 8);
    const core::Stats stats = statsWithHours({{monday + 9 * hour, {59 * minute + 54000, 1234, 0, 0}}, {monday + 30 * hour, {hour, 5, 0, 0}}});
    const auto active = hourlyPoints(monday, stats, HourlyMetric::active);
    const auto keys = hourlyPoints(monday, stats, HourlyMetric::keystrokes);
    ASSERT_EQ(active.size(), 24u);
    EXPECT_EQ(active[0], (HourPoint{monday, 0}));
    EXPECT_DOUBLE_EQ(active[9].value, 59.9);
    EXPECT_DOUBLE_EQ(keys[9].value, 1234);
    EXPECT_EQ(active[23].hourStart, monday + 23 * hour);
    for (const HourPoint& point : hourlyPoints(monday, core::Stats(), HourlyMetric::keystrokes))
        EXPECT_EQ(point.value, 0);

    EXPECT_EQ(hourlyTooltip(active[9], HourlyMetric::active, text), (QStringList{QStringLiteral("9\u202fAM"), QStringLiteral("59 min active")}));
    EXPECT_EQ(hourlyTooltip(keys[9], HourlyMetric::keystrokes, text), (QStringList{QStringLiteral("9\u202fAM"), QStringLiteral("1,234 keystrokes")}));
}

TEST_F(FiguresTest, HourlyPointsOfAShortDayEndInTheNextDay)
{
    const std::int64_t sunday = localTime(2024, 3, 31);
    const auto points = hourlyPoints(sunday, core::Stats(), HourlyMetric::active);
    EXPECT_EQ(text.format(points[2].hourStart, "j"), QStringLiteral("3\u202fAM"));
    EXPECT_EQ(points[23].hourStart, localTime(2024, 4, 1));
}

TEST_F(FiguresTest, TheSelectedHourAndTheDimmedBars)
{
    const std::int64_t monday = localTime(2024, 4, 8);
    const auto points = hourlyPoints(monday, core::Stats(), HourlyMetric::active);
    struct Case {
        const char* name;
        std::optional<std::int64_t> selected;
        std::optional<std::size_t> hour;
        int fullBars;
    };
    const Case cases[] = {
        {"no selection", std::nullopt, std::nullopt, 24},
        {"inside the 10th hour", monday + 9 * hour + 42 * minute, 9, 1},
        {"at the start of an hour", monday + 9 * hour, 9, 1},
        {"on another day", monday - 2 * hour, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selectedHour(points, c.selected, calendar), c.hour) << c.name;
        int full = 0;
        for (const HourPoint& point : points) {
            const double opacity = hourlyBarOpacity(point.hourStart, c.selected, calendar);
            EXPECT_TRUE(opacity == 1.0 || opacity == 0.4) << c.name;
            full += opacity == 1.0;
        }
        EXPECT_EQ(full, c.fullBars) << c.name;
    }
}

TEST_F(FiguresTest, DailySelectionTooltipAndAxis)
{
    const core::CalendarDays& days = calendar;
    std::vector<core::DayTotal> week;
    for (int i = 0; i < 7; ++i)
        week.push_back({days.addDays(localTime(2024, 3, 27), i), i == 4 ? 5400000 : 0});
    EXPECT_DOUBLE_EQ(dayHours(week[4]), 1.5);
    EXPECT_EQ(dailyTooltip(week[4], text), (QStringList{QStringLiteral("Sunday, Mar 31"), QStringLiteral("1h30m active")}));
    EXPECT_EQ(dailyTooltip(week[0], text)[1], QStringLiteral("0s active"));

    EXPECT_EQ(selectedDay(week, localTime(2024, 3, 31, 23, 59), days), 4u);
    EXPECT_EQ(selectedDay(week, localTime(2024, 4, 3, 1), days), std::nullopt);
    EXPECT_EQ(selectedDay(week, std::nullopt, days), std::nullopt);

    const auto daily = dailyAxis(week, text);
    ASSERT_EQ(daily.size(), 7u);
    EXPECT_EQ(daily[0], (AxisLabel{0, QStringLiteral("Wed")}));
    EXPECT_EQ(daily[6], (AxisLabel{6, QStringLiteral("Tue")}));

    std::vector<core::DayTotal> eight = week;
    eight.push_back({days.addDays(week.back().day, 1), 0});
    EXPECT_EQ(dailyAxis(eight, text), (std::vector<AxisLabel>{{0, QStringLiteral("Mar 27")}, {7, QStringLiteral("Apr 3")}}));
    std::vector<core::DayTotal> month;
    for (int i = 0; i < 30; ++i)
        month.push_back({days.addDays(localTime(2024, 3, 4), i), 0});
    const auto monthly = dailyAxis(month, text);
    ASSERT_EQ(monthly.size(), 5u);
    EXPECT_EQ(monthly[4], (AxisLabel{28, QStringLiteral("Apr 1")}));
    EXPECT_TRUE(dailyAxis({}, text).empty());
}

TEST_F(FiguresTest, HeatmapCellsOfAWeek)
{
    std::vector<core::DayTotal> week;
    for (int i = 0; i < 7; ++i)
        week.push_back({calendar.addDays(localTime(2024, 4, 3), i), 0});
    const std::int64_t tuesday = week[6].day;
    const core::Stats stats = statsWithHours({{tuesday + 14 * hour, {42 * minute + 42000, 0, 0, 0}}});
    const auto rows = heatmapRows(week, text);
    const auto cells = heatmapCells(week, stats);
    ASSERT_EQ(rows.size(), 7u);
    ASSERT_EQ(cells.size(), 168u);
    EXPECT_EQ(heatmapHeight(rows.size()), 198);
    EXPECT_EQ(heatmapHeight(0), 30);
    EXPECT_EQ(rows[6].label, QStringLiteral("9 Tue"));
    EXPECT_EQ(cells[6 * 24 + 14], (HeatmapCell{tuesday, 14, 42.7}));
    EXPECT_EQ(heatmapTooltip(cells[6 * 24 + 14], rows[6].label), (QStringList{QStringLiteral("9 Tue, 14:00"), QStringLiteral("42 min active")}));
    EXPECT_EQ(cells[0], (HeatmapCell{week[0].day, 0, 0}));
}

TEST_F(FiguresTest, HeatmapFill)
{
    const std::pair<double, std::optional<double>> cases[] = {
        {0, std::nullopt}, {30, 0.575}, {60, 1.0}, {90, 1.0}, {0.01, 0.15 + 0.85 * 0.01 / 60},
    };
    for (const auto& [minutes, opacity] : cases) {
        const auto fill = heatmapOpacity(minutes);
        ASSERT_EQ(fill.has_value(), opacity.has_value()) << minutes;
        if (fill) {
            EXPECT_NEAR(*fill, *opacity, 1e-12) << minutes;
        }
    }
}

// Feb 1 and Mar 1 of a common year share weekday and day of the month, so their labels match; they
// must stay two rows with their own figures.
TEST_F(FiguresTest, HeatmapRowsAreDaysNotLabels)
{
    std::vector<core::DayTotal> month;
    for (int i = 0; i < 30; ++i)
        month.push_back({calendar.addDays(localTime(2025, 2, 1), i), 0});
    const std::int64_t february = localTime(2025, 2, 1);
    const std::int64_t march = localTime(2025, 3, 1);
    const core::Stats stats = statsWithHours({{february + 10 * hour, {5 * minute, 0, 0, 0}}, {march + 10 * hour, {50 * minute, 0, 0, 0}}});
    const auto rows = heatmapRows(month, text);
    const auto cells = heatmapCells(month, stats);
    ASSERT_EQ(rows.size(), 30u);
    ASSERT_EQ(cells.size(), 720u);
    EXPECT_EQ(rows[0].label, rows[28].label);
    EXPECT_NE(rows[0].day, rows[28].day);

    const QRectF plot(0, 0, 480, 24 * 30);
    const auto at = [&](std::size_t row, double hourValue) {
        return heatmapCellAt(QPointF(hourValue * 20, row * 24 + 12), plot, rows, cells);
    };
    ASSERT_TRUE(at(28, 10.5));
    EXPECT_EQ(cells[*at(28, 10.5)], (HeatmapCell{march, 10, 50}));
    EXPECT_EQ(cells[*at(0, 10.5)], (HeatmapCell{february, 10, 5}));
}

TEST_F(FiguresTest, HeatmapHitTesting)
{
    std::vector<core::DayTotal> week;
    for (int i = 0; i < 7; ++i)
        week.push_back({calendar.addDays(localTime(2024, 4, 3), i), 0});
    const auto rows = heatmapRows(week, text);
    const auto cells = heatmapCells(week, core::Stats());
    const QRectF plot(10, 0, 480, 168);
    struct Case {
        const char* name;
        QPointF point;
        std::optional<std::size_t> cell;
    };
    const Case cases[] = {
        {"first cell", {10, 0}, 0},
        {"the 15th hour of the last row", {10 + 14.5 * 20, 6 * 24 + 5}, 6 * 24 + 14},
        {"the right end, hour 24", {490, 30}, std::nullopt},
        {"left of the plot", {9, 30}, std::nullopt},
        {"below the rows", {100, 168}, std::nullopt},
        {"above the plot", {100, -1}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heatmapCellAt(c.point, plot, rows, cells), c.cell) << c.name;
    EXPECT_EQ(heatmapCellAt({20, 5}, plot, {}, {}), std::nullopt);
}

TEST_F(FiguresTest, HeatmapTooltipStaysInside)
{
    struct Case {
        const char* name;
        QPointF at;
        double width;
        QPointF centre;
    };
    const Case cases[] = {
        {"elsewhere 36 above the pointer", {300, 100}, 600, {300, 64}},
        {"the left edge", {10, 100}, 600, {80, 64}},
        {"the right edge", {590, 100}, 600, {520, 64}},
        {"the top", {300, 30}, 600, {300, 20}},
        {"a corner", {0, 0}, 600, {80, 20}},
        {"narrower than 160: the right side wins", {10, 100}, 120, {40, 64}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heatmapTooltipCentre(c.at, c.width), c.centre) << c.name;
}

TEST(ValueAxis, RoundMarksCoverTheLargestValue)
{
    const std::tuple<double, std::vector<double>, int> cases[] = {
        {0, {0, 0.5, 1}, 1},
        {59.9, {0, 20, 40, 60}, 0},
        {60, {0, 20, 40, 60}, 0},
        {1.5, {0, 0.5, 1, 1.5}, 1},
        {1234, {0, 500, 1000, 1500}, 0},
        {9, {0, 2.5, 5, 7.5, 10}, 1},
        {0.1, {0, 0.025, 0.05, 0.075, 0.1}, 3},
    };
    for (const auto& [largest, marks, digits] : cases) {
        const ValueAxis axis = valueAxis(largest);
        ASSERT_EQ(axis.marks.size(), marks.size()) << largest;
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_NEAR(axis.marks[i], marks[i], 1e-9) << largest;
        EXPECT_DOUBLE_EQ(axis.top, axis.marks.back()) << largest;
        EXPECT_EQ(axis.fractionDigits, digits) << largest;
    }
}

TEST(TimeScale, PositionsAndInstants)
{
    const TimeScale scale{1000, 2000, QRectF(10, 0, 100, 50)};
    EXPECT_DOUBLE_EQ(scale.x(1500), 60);
    EXPECT_EQ(scale.at(60), 1500);
    EXPECT_EQ(scale.at(10), 1000);
    EXPECT_EQ(scale.at(110), std::nullopt);
    EXPECT_EQ(scale.at(9.9), std::nullopt);
    const QRectF bar = barRect(scale, 1000, 1100, 1.5, valueAxis(1.5));
    EXPECT_DOUBLE_EQ(bar.height(), 50);
    EXPECT_DOUBLE_EQ(bar.center().x(), 15);
    EXPECT_DOUBLE_EQ(barRect(scale, 1000, 1100, 0, valueAxis(1.5)).height(), 0);
}

} // namespace
} // namespace tessellon::stats::testing

// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/AppsFigures.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/RankedList.h"
#include "Tessellon/Stats/SessionFigures.h"
#include "TessellonCore/CalendarDays.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tessellon::stats::testing {
namespace {

using namespace Qt::StringLiterals;

const QString dash = u"\u2013"_s;

class DetailFiguresTest : public ::testing::Test {
protected:
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    core::CalendarDays calendar;
    DateText text;
};

std::vector<core::DayTotal> daysFrom(std::int64_t first, const std::vector<std::int64_t>& totals)
{
    const core::CalendarDays calendar;
    std::vector<core::DayTotal> days;
    for (std::size_t i = 0; i < totals.size(); ++i)
        days.push_back({calendar.addDays(first, int(i)), totals[i]});
    return days;
}

TEST_F(DetailFiguresTest, TheStepperMovesWholeDaysAndNeverPastToday)
{
    const std::int64_t now = localTime(2024, 4, 2, 12);
    const struct {
        std::int64_t day;
        int step;
        std::int64_t expected;
    } cases[] = {
        {localTime(2024, 4, 2), -1, localTime(2024, 4, 1)},
        {localTime(2024, 4, 1), 1, localTime(2024, 4, 2)},
        {localTime(2024, 4, 2), 1, localTime(2024, 4, 2)},
        {localTime(2024, 3, 1), 400, localTime(2024, 4, 2)},
        {localTime(2024, 4, 1), -1, localTime(2024, 3, 31)}, // back over the 23-hour day
        {localTime(2024, 3, 31), -1, localTime(2024, 3, 30)},
        {localTime(2024, 3, 30), 1, localTime(2024, 3, 31)},
        {localTime(2024, 3, 31), 1, localTime(2024, 4, 1)},
        {localTime(2023, 1, 1), -3650, localTime(2013, 1, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steppedDay(c.day, c.step, now, calendar), c.expected) << text.format(c.day, "yMMMd").toStdString() << " by " << c.step;

    EXPECT_EQ(stepperLabel(localTime(2024, 4, 2), now, calendar, text), u"Today"_s);
    EXPECT_EQ(stepperLabel(localTime(2024, 4, 1), now, calendar, text), u"Mon, Apr 1"_s);
    // Chosen before midnight, seen after it: a date, and one step forward is today.
    EXPECT_EQ(stepperLabel(localTime(2024, 4, 1), localTime(2024, 4, 2, 0, 1), calendar, text), u"Mon, Apr 1"_s);
}

TEST_F(DetailFiguresTest, TrendTiles)
{
    const auto values = [&](const std::vector<core::DayTotal>& days) {
        QStringList shown;
        for (const TileFigure& tile : trendTiles(days, text))
            shown << tile.value;
        return shown;
    };
    const std::int64_t first = localTime(2024, 3, 4);
    EXPECT_EQ(values({}), (QStringList{u"0s"_s, dash, dash, u"0 of 0"_s}));
    EXPECT_EQ(values(daysFrom(first, std::vector<std::int64_t>(30, 0))), (QStringList{u"0s"_s, dash, dash, u"0 of 30"_s}));
    // Truncated per active day; the earlier of two equally busy days.
    EXPECT_EQ(values(daysFrom(first, {0, 40000, 0, 30000, 30000})), (QStringList{u"1m"_s, u"33s"_s, u"Mar 5"_s, u"3 of 5"_s}));
    EXPECT_EQ(values(daysFrom(first, {hour, 2 * hour, 0, 2 * hour})), (QStringList{u"5h00m"_s, u"1h40m"_s, u"Mar 5"_s, u"3 of 4"_s}));
    QStringList labels;
    for (const TileFigure& tile : trendTiles({}, text))
        labels << tile.label;
    EXPECT_EQ(labels, (QStringList{u"Total"_s, u"Per active day"_s, u"Busiest day"_s, u"Active days"_s}));
}

TEST_F(DetailFiguresTest, WeekdayAveragesAndCaptions)
{
    // Monday 4 March to Tuesday 2 April: thirty days, five Mondays and Tuesdays, four of each
    // other weekday; Sunday 31 March is the 23-hour day.
    const std::int64_t first = localTime(2024, 3, 4);
    std::vector<std::int64_t> totals(30, 0);
    // Mondays (five of them): 65 minutes on each but one idle Monday, which still counts.
    for (std::size_t i : {0u, 7u, 14u, 21u})
        totals[i] = 65 * minute + 65 * minute / 4;
    totals[1] = 90 * minute;    // one Tuesday of five: 18 minutes on average
    totals[5] = 4 * 40000;      // the Saturdays (four) average 40 seconds
    totals[6] = 4 * 65 * minute; // the Sundays (four, 31 March among them) average 65 minutes
    const auto days = daysFrom(first, totals);

    const auto sundayFirst = defaultCalendar(); // American English
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> mondayFirst(icu::Calendar::createInstance(icu::Locale("de_DE"), status));
    ASSERT_TRUE(U_SUCCESS(status));

    const auto rows = weekdayRows(days, *sundayFirst);
    ASSERT_EQ(rows.size(), 7u);
    QStringList names;
    QStringList captions;
    for (const WeekdayRow& row : rows) {
        names << row.name;
        captions << weekdayCaption(row);
    }
    EXPECT_EQ(names, (QStringList{u"Sun"_s, u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s}));
    // Sundays: exactly 65 minutes, which a round trip through hours showed as 1h04m.
    EXPECT_EQ(captions, (QStringList{u"1h05m"_s, u"1h05m"_s, u"18m"_s, QString(), QString(), QString(), u"40s"_s}));
    EXPECT_EQ(rows[0].averageMs, 65 * minute);
    EXPECT_DOUBLE_EQ(rows[2].hours, 0.3);
    EXPECT_EQ(rows[3].hours, 0);

    std::vector<int> order;
    for (const WeekdayRow& row : weekdayRows(days, *mondayFirst))
        order.push_back(row.weekday);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5, 6, 7, 1}));
    for (const WeekdayRow& row : weekdayRows({}, *sundayFirst))
        EXPECT_TRUE(weekdayCaption(row).isEmpty());

    const struct {
        std::int64_t average;
        const char16_t* caption;
    } captionCases[] = {{30 * minute, u"30m"}, {90 * minute, u"1h30m"}, {40000, u"40s"}, {65 * minute, u"1h05m"}, {0, u""}};
    for (const auto& c : captionCases)
        EXPECT_EQ(weekdayCaption(WeekdayRow{1, u"Sun"_s, c.average, double(c.average) / hour}), QString::fromUtf16(c.caption));
}

TEST_F(DetailFiguresTest, HourTiles)
{
    const auto values = [&](const std::map<std::int64_t, core::HourStats>& hours) {
        core::Stats stats;
        stats.hours = hours;
        QStringList shown;
        for (const TileFigure& tile : hourTiles(stats, text))
            shown << tile.value;
        return shown;
    };
    const auto at = [](int date, int h) { return localTime(2024, 4, date, h); };
    EXPECT_EQ(values({}), (QStringList{dash, dash, dash}));
    EXPECT_EQ(values({{at(2, 9), {40 * minute, 0, 0, 0}}}), (QStringList{u"9:00\u202fAM"_s, u"10:00\u202fAM"_s, u"9:00\u202fAM"_s}));
    // Entries without active time: no first or last, but a busiest hour all the same.
    EXPECT_EQ(values({{at(2, 8), {0, 3, 0, 0}}, {at(2, 11), {0, 0, 1, 0}}}), (QStringList{dash, dash, u"8:00\u202fAM"_s}));
    // Activity in the last hour ends at midnight; the earliest of equally busy hours wins.
    EXPECT_EQ(values({{at(2, 10), {hour, 0, 0, 0}}, {at(2, 14), {hour, 0, 0, 0}}, {at(2, 23), {minute, 0, 0, 0}}}),
        (QStringList{u"10:00\u202fAM"_s, u"12:00\u202fAM"_s, u"10:00\u202fAM"_s}));
    // The short day of 31 March: the hour from 1:00 ends at 3:00, the clocks having jumped.
    const std::int64_t one = localTime(2024, 3, 31, 1);
    EXPECT_EQ(values({{one, {hour, 0, 0, 0}}, {one + hour, {20 * minute, 0, 0, 0}}}),
        (QStringList{u"1:00\u202fAM"_s, u"4:00\u202fAM"_s, u"1:00\u202fAM"_s}));
    EXPECT_EQ(text.format(one + hour, "jmm"), u"3:00\u202fAM"_s);
}

TEST(AppsFigures, RankingsAreCutAndKeepTheMapOrderForTies)
{
    core::Stats::Counts apps;
    for (int i = 0; i < 20; ++i)
        apps.emplace("app" + std::to_string(100 + i), (i % 4) * minute);
    const auto ranked = rankedByValue(apps, appTableRows);
    ASSERT_EQ(ranked.size(), 15u);
    EXPECT_EQ(ranked[0], (std::pair<std::string, std::int64_t>{"app103", 3 * minute}));
    EXPECT_EQ(ranked[4], (std::pair<std::string, std::int64_t>{"app119", 3 * minute}));
    EXPECT_EQ(ranked[5].first, "app102");
    EXPECT_TRUE(rankedByValue({}, 4).empty());

    const core::Stats::Counts domains{{"localhost", 5}, {"intranet", 1000}, {"", 900}, {"a.org", 10}, {"b.org", 60}, {"c.org", 30},
        {"d.org", 40}, {"e.org", 50}, {"f.org", 20}, {"g.org", 70}, {"h.org", 80}, {"i.org", 90}};
    std::vector<std::string> kept;
    for (const auto& [domain, ms] : rankedWebsites(domains))
        kept.push_back(domain);
    EXPECT_EQ(kept, (std::vector<std::string>{"i.org", "h.org", "g.org", "b.org", "e.org", "d.org"}));
    EXPECT_EQ(rankedWebsites({{"localhost", 5}, {"intranet", 1000}}).size(), 1u);
    EXPECT_TRUE(websiteList({{"intranet", 1000}}).empty());
    EXPECT_EQ(websiteList({{"localhost", 65000}}), (std::vector<RankedRow>{{u"localhost"_s, u"1m"_s}}));
}

TEST(AppsFigures, BarsScaleFromTheLargestAndNeverDivideByZero)
{
    const struct {
        std::int64_t value;
        std::int64_t reference;
        double minimum;
        double expected;
    } cases[] = {
        {hour, hour, 4, 200},     // the first fills its area
        {hour / 2, hour, 4, 100},
        {minute, hour, 4, 4},     // the shortest bar
        {0, hour, 3, 3},
        {0, 0, 4, 4},             // an idle day: every bar is the shortest, not 0/0
        {0, 0, 3, 3},
    };
    for (const auto& c : cases) {
        const double length = barLength(c.value, c.reference, 200, c.minimum);
        EXPECT_FALSE(std::isnan(length));
        EXPECT_DOUBLE_EQ(length, c.expected) << c.value << " of " << c.reference;
    }
}

TEST(AppsFigures, PairsAndShortcuts)
{
    core::Stats::PairCounts pairs;
    for (int i = 0; i < 12; ++i)
        pairs[{"app" + std::to_string(i), "app" + std::to_string(i + 1)}] = i < 6 ? 2 : 1;
    pairs[{std::string(core::Stats::privateApp), "com.a"}] = 40;
    const AppName name = [](std::string_view app) {
        return app == core::Stats::privateApp ? u"Private"_s : app == "com.a" ? u"Alpha"_s : QString::fromUtf8(app.data(), qsizetype(app.size()));
    };
    const auto rows = pairList(pairs, name);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (RankedRow{u"Private \u2192 Alpha"_s, u"40\u00d7"_s}));
    EXPECT_EQ(rows[1].label, u"app0 \u2192 app1"_s) << "equal counts come in the order of their keys";
    EXPECT_EQ(rows[7].label, u"app10 \u2192 app11"_s);
    EXPECT_EQ(rows[7].figure, u"1\u00d7"_s);
    EXPECT_EQ(countText(1234567), u"1234567\u00d7"_s) << "no grouping";
    EXPECT_TRUE(pairList({}, name).empty());

    const auto shortcuts = shortcutList({{"cmd+shift+k", 3}, {"ctrl+c", 9}, {"alt+tab", 5}});
    EXPECT_EQ(shortcuts, (std::vector<RankedRow>{{u"Ctrl+C"_s, u"9\u00d7"_s}, {u"Alt+Tab"_s, u"5\u00d7"_s}, {u"Shift+Super+K"_s, u"3\u00d7"_s}}));
}

core::ActivitySpan span(std::int64_t start, std::int64_t end, std::optional<std::string> app, std::optional<std::string> window = "w",
    std::optional<std::string> url = std::nullopt)
{
    return {start, end, std::move(app), std::move(window), std::move(url)};
}

TEST_F(DetailFiguresTest, StretchesMergeOnlyTouchingSpansOfOneWindow)
{
    const std::int64_t ten = localTime(2024, 4, 2, 10);
    const std::optional<std::string> a = "com.a";
    const struct {
        const char* name;
        std::vector<core::ActivitySpan> spans;
        std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
    } cases[] = {
        {"touching", {span(ten, ten + 5 * minute, a), span(ten + 5 * minute, ten + 7 * minute, a)}, {{ten, ten + 7 * minute}}},
        {"a gap of 1 ms", {span(ten, ten + 5 * minute, a), span(ten + 5 * minute + 1, ten + 7 * minute, a)},
            {{ten, ten + 5 * minute}, {ten + 5 * minute + 1, ten + 7 * minute}}},
        {"a short span between", {span(ten, ten + minute, a), span(ten + minute, ten + minute + 500, a), span(ten + minute + 500, ten + 2 * minute, a)},
            {{ten, ten + minute}, {ten + minute + 500, ten + 2 * minute}}},
        {"an empty span between", {span(ten, ten + minute, a), span(ten + minute, ten + minute, a), span(ten + minute, ten + 2 * minute, a)},
            {{ten, ten + 2 * minute}}},
        {"1000 ms stays, 999 goes", {span(ten, ten + 1000, a), span(ten + 2000, ten + 2999, a)}, {{ten, ten + 1000}}},
        {"other titles", {span(ten, ten + minute, a, "x"), span(ten + minute, ten + 2 * minute, a, "y"), span(ten + 2 * minute, ten + 3 * minute, a, std::nullopt)},
            {{ten, ten + minute}, {ten + minute, ten + 2 * minute}, {ten + 2 * minute, ten + 3 * minute}}},
        {"no title twice", {span(ten, ten + minute, a, std::nullopt), span(ten + minute, ten + 2 * minute, a, std::nullopt)}, {{ten, ten + 2 * minute}}},
        {"other applications", {span(ten, ten + minute, a), span(ten + minute, ten + 2 * minute, std::nullopt)},
            {{ten, ten + minute}, {ten + minute, ten + 2 * minute}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> made;
        for (const core::ActivitySpan& stretch : sessionStretches(c.spans))
            made.emplace_back(stretch.start, stretch.end);
        EXPECT_EQ(made, c.stretches) << c.name;
    }
    const auto kept = sessionStretches({span(ten, ten + minute, a, "w", "https://a.org/1"), span(ten + minute, ten + 2 * minute, a, "w", "https://a.org/2")});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].url, "https://a.org/1");
}

TEST_F(DetailFiguresTest, StretchRowsAndSessionTiles)
{
    const std::int64_t ten = localTime(2024, 4, 2, 10);
    const AppName name = [](std::string_view app) {
        return app == core::Stats::privateApp ? u"Private"_s : app == "com.a" ? u"Alpha"_s : QString::fromUtf8(app.data(), qsizetype(app.size()));
    };
    const struct {
        core::ActivitySpan stretch;
        StretchRow row;
    } cases[] = {
        {span(ten, ten + 7 * minute, "com.a", "Notes", "https://a.org"), {u"10:00\u202fAM"_s, "com.a", u"Alpha"_s, u"Notes"_s, u"7m"_s}},
        {span(ten, ten + minute, "com.a", "Alpha", "https://a.org"), {u"10:00\u202fAM"_s, "com.a", u"Alpha"_s, u"https://a.org"_s, u"1m"_s}},
        {span(ten, ten + minute, "com.a", "", "https://a.org"), {u"10:00\u202fAM"_s, "com.a", u"Alpha"_s, u"https://a.org"_s, u"1m"_s}},
        {span(ten, ten + minute, "com.a", "", std::nullopt), {u"10:00\u202fAM"_s, "com.a", u"Alpha"_s, QString(), u"1m"_s}},
        {span(ten, ten + 5000, std::nullopt, std::nullopt), {u"10:00\u202fAM"_s, "private", u"Private"_s, QString(), u"5s"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stretchRow(c.stretch, name, text), c.row) << c.row.detail.toStdString();

    const auto values = [](const core::Stats& stats) {
        QStringList shown;
        for (const TileFigure& tile : sessionTiles(stats))
            shown << tile.value;
        return shown;
    };
    EXPECT_EQ(values(core::Stats()), (QStringList{dash, u"0"_s, u"0s"_s}));
    core::Stats stats;
    stats.longestFocus = core::Focus{"com.a", ten, 1500000};
    stats.focusStretches = {{"com.a", ten, 1500000}, {"com.b", ten, 1499999}, {"com.a", ten, 300000}};
    EXPECT_EQ(values(stats), (QStringList{u"25m"_s, u"1"_s, u"54m"_s}));
}

TEST_F(DetailFiguresTest, TimelineLanesGiveEveryBlockALane)
{
    const std::int64_t nine = localTime(2024, 4, 2, 9);
    std::vector<std::string> top;
    for (int i = 0; i < 6; ++i)
        top.push_back("app" + std::to_string(i));
    std::vector<core::ActivitySpan> spans;
    for (int i = 0; i < 7; ++i)
        spans.push_back(span(nine + i * minute, nine + (i + 1) * minute, "app" + std::to_string(i)));
    const std::set<std::string, std::less<>> set(top.begin(), top.end());
    const std::string other = otherLane;

    // Seven applications: six lanes and "other".
    auto lanes = timelineLanes(top, 7, timelineBlocks(spans, set));
    ASSERT_EQ(lanes.size(), 7u);
    EXPECT_EQ(lanes.back(), other);
    // Six: no "other".
    spans.pop_back();
    EXPECT_EQ(timelineLanes(top, 6, timelineBlocks(spans, set)), top);
    // A span without an application that the statistics did not count lands in "other", which
    // must be there for it.
    spans.push_back(span(nine + 7 * minute, nine + 8 * minute, std::nullopt));
    const auto blocks = timelineBlocks(spans, set);
    ASSERT_EQ(blocks.back().lane, other);
    lanes = timelineLanes(top, 6, blocks);
    ASSERT_EQ(lanes.size(), 7u);
    EXPECT_EQ(lanes.back(), other);
    for (const TimelineBlock& block : blocks)
        EXPECT_NE(std::find(lanes.begin(), lanes.end(), block.lane), lanes.end()) << block.lane;
}

TEST_F(DetailFiguresTest, TimelineWindowTicksAndHits)
{
    const auto at = [](int h, int m) { return localTime(2024, 4, 2, h, m); };
    const struct {
        const char* name;
        std::vector<core::ActivitySpan> spans;
        ChartWindow window;
    } cases[] = {
        {"one span", {span(at(9, 10), at(9, 20), "a")}, {at(9, 0), at(10, 0)}},
        {"ending on the hour", {span(at(9, 10), at(10, 0), "a")}, {at(9, 0), at(11, 0)}},
        // A long span that began first ends after the one that began last.
        {"overlapping", {span(at(9, 10), at(15, 30), "a"), span(at(10, 0), at(10, 5), "b")}, {at(9, 0), at(16, 0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartWindow(c.spans, calendar), std::optional(c.window)) << c.name;
    EXPECT_FALSE(chartWindow({}, calendar));
    // The short day: from 1:00 to the end of the hour from 3:00.
    const ChartWindow shortDay = *chartWindow({span(localTime(2024, 3, 31, 1, 30), localTime(2024, 3, 31, 3, 10), "a")}, calendar);
    EXPECT_EQ(shortDay.end - shortDay.start, 2 * hour);

    const ChartWindow ten{at(8, 0), at(18, 0)};
    EXPECT_EQ(chartTicks(ten, 640).size(), 11u);
    EXPECT_EQ(chartTicks(ten, 320), (std::vector<std::int64_t>{at(8, 0), at(10, 0), at(12, 0), at(14, 0), at(16, 0), at(18, 0)}));
    EXPECT_EQ(chartTicks({at(9, 0), at(10, 0)}, 640), (std::vector<std::int64_t>{at(9, 0), at(10, 0)}));
    EXPECT_DOUBLE_EQ(chartTickX(at(18, 0), ten, 640), 606);
    EXPECT_DOUBLE_EQ(chartTickX(at(9, 0), ten, 640), 64);

    // 600 wide over ten hours: a point is a minute, so three points' slack is three minutes.
    const TimelineBlock first{"a", at(9, 0), at(9, 10), "w"};
    const TimelineBlock second{"a", at(12, 0), at(12, 0) + 1000, std::nullopt};
    const std::vector<const TimelineBlock*> blocks{&first, &second};
    EXPECT_EQ(chartHit(blocks, ten, 600, 65), std::optional<std::size_t>(0));
    EXPECT_EQ(chartHit(blocks, ten, 600, 72.9), std::optional<std::size_t>(0));
    EXPECT_EQ(chartHit(blocks, ten, 600, 74), std::nullopt);
    EXPECT_EQ(chartHit(blocks, ten, 600, 238), std::optional<std::size_t>(1));
    EXPECT_EQ(chartHit(blocks, ten, 600, 250), std::nullopt);
    EXPECT_DOUBLE_EQ(chartLabelCentre(10, 600), 120);
    EXPECT_DOUBLE_EQ(chartLabelCentre(590, 600), 480);
    EXPECT_DOUBLE_EQ(chartLabelCentre(300, 600), 300);

    const AppName name = [](std::string_view) { return u"Alpha"_s; };
    EXPECT_EQ(chartTooltip(first, name, text), (QStringList{u"Alpha"_s, u"w"_s, u"9:00\u202fAM\u20139:10\u202fAM \u00b7 10m"_s}));
    EXPECT_EQ(chartTooltip(TimelineBlock{"other", at(9, 0), at(9, 0) + 5000, ""}, name, text),
        (QStringList{u"Other"_s, u"9:00\u202fAM\u20139:00\u202fAM \u00b7 5s"_s}));
}

} // namespace
} // namespace tessellon::stats::testing

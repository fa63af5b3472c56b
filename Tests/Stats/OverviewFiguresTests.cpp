// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DayTimelineFigures.h"
#include "Tessellon/Stats/OverviewFigures.h"
#include "Tessellon/Stats/YearGridFigures.h"
#include "TessellonCore/CalendarDays.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace tessellon::stats::testing {
namespace {

using namespace Qt::StringLiterals;

class OverviewFiguresTest : public ::testing::Test {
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

QString nameOf(std::string_view app)
{
    if (app == core::Stats::privateApp)
        return QStringLiteral("Private");
    if (app == "com.a")
        return QStringLiteral("Alpha");
    return QString::fromUtf8(app.data(), qsizetype(app.size()));
}

core::ActivitySpan span(std::int64_t start, std::int64_t end, std::optional<std::string> app, std::optional<std::string> window = {})
{
    return {start, end, std::move(app), std::move(window), std::nullopt};
}

QString joined(const std::vector<SummaryPiece>& pieces)
{
    QString text;
    for (const SummaryPiece& piece : pieces)
        text += piece.primary ? u'[' + piece.text + u']' : piece.text;
    return text;
}

TEST_F(OverviewFiguresTest, SummarySentence)
{
    struct Case {
        const char* name;
        std::int64_t activeMs;
        core::Stats::Counts apps;
        const char* sentence;
    };
    const Case cases[] = {
        {"nothing today", 0, {}, "Nothing recorded yet today."},
        {"negative time reads as nothing", -5, {{"com.a", 10}}, "Nothing recorded yet today."},
        {"the application with the most time", 95 * minute, {{"com.a", 60 * minute}, {"com.b", 35 * minute}},
         "Active for [1h35m] today across 2 apps, mostly [Alpha]."},
        {"only private time", 10 * minute, {{"private", 10 * minute}}, "Active for [10m] today across 1 app, mostly [Private]."},
        {"a tie keeps the first key", 20 * minute, {{"com.b", 10 * minute}, {"com.a", 10 * minute}},
         "Active for [20m] today across 2 apps, mostly [Alpha]."},
        {"time without applications", 30000, {}, "Active for [30s] today across 0 apps."},
    };
    for (const Case& c : cases) {
        core::Stats today;
        today.activeMs = c.activeMs;
        today.timePerApp = c.apps;
        EXPECT_EQ(joined(summaryPieces(today, nameOf)), QString::fromUtf8(c.sentence)) << c.name;
    }
}

TEST_F(OverviewFiguresTest, TileValuesAndLabels)
{
    struct Case {
        const char* name;
        core::Stats stats;
        std::vector<TileFigure> tiles;
    };
    core::Stats busy;
    busy.activeMs = 3 * hour + 5 * minute;
    busy.longestFocus = core::Focus{"com.a", 0, 1500000};
    busy.focusStretches = {{"com.a", 0, 1500000}, {"com.b", 0, 1499999}, {"com.a", 0, 5 * minute}};
    busy.switches = 1234;
    busy.keystrokes = 1234567;
    core::Stats two = busy;
    two.focusStretches.push_back({"com.b", 0, 2 * hour});
    const Case cases[] = {
        {"nothing today", core::Stats(),
         {{u"0s"_s, u"Active"_s}, {u"\u2013"_s, u"Longest focus"_s}, {u"0"_s, u"Focus blocks (25m+)"_s}, {u"0"_s, u"App switches"_s}, {u"0"_s, u"Keystrokes"_s}}},
        {"one block of exactly 25 minutes", busy,
         {{u"3h05m"_s, u"Active"_s}, {u"25m"_s, u"Longest focus"_s}, {u"1"_s, u"Focus block (25m+)"_s}, {u"1,234"_s, u"App switches"_s}, {u"1,234,567"_s, u"Keystrokes"_s}}},
        {"two blocks", two,
         {{u"3h05m"_s, u"Active"_s}, {u"25m"_s, u"Longest focus"_s}, {u"2"_s, u"Focus blocks (25m+)"_s}, {u"1,234"_s, u"App switches"_s}, {u"1,234,567"_s, u"Keystrokes"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tileFigures(c.stats, text), c.tiles) << c.name;
}

TEST_F(OverviewFiguresTest, WhichNoticesShow)
{
    struct Case {
        bool records;
        int missing;
        std::size_t denied;
        StatusNotice notice;
    };
    const Case cases[] = {
        {false, 3, 2, StatusNotice::recordingOff},
        {false, 0, 0, StatusNotice::recordingOff},
        {true, 1, 0, StatusNotice::permissions},
        {true, 0, 1, StatusNotice::permissions},
        {true, 0, 0, StatusNotice::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusNotice(c.records, c.missing, c.denied), c.notice) << c.records << ' ' << c.missing << ' ' << c.denied;

    EXPECT_TRUE(showsLoginNotice(false, false));
    EXPECT_FALSE(showsLoginNotice(false, true));
    EXPECT_FALSE(showsLoginNotice(true, false));
    EXPECT_FALSE(showsLoginNotice(true, true));

    EXPECT_EQ(widgetErrorsText(false, 3), std::nullopt);
    EXPECT_EQ(widgetErrorsText(true, 0), std::nullopt);
    EXPECT_EQ(widgetErrorsText(true, 1), QStringLiteral("1 widget has an error"));
    EXPECT_EQ(widgetErrorsText(true, 3), QStringLiteral("3 widgets have errors"));
}

TEST_F(OverviewFiguresTest, PermissionBannerRows)
{
    using Kind = PermissionGap::Kind;
    const PermissionState granted;
    const PermissionState missing{false, u"Log in to an X11 session"_s};
    const auto kinds = [](const std::vector<PermissionGap>& gaps) {
        std::vector<Kind> made;
        for (const auto& gap : gaps)
            made.push_back(gap.kind);
        return made;
    };
    EXPECT_TRUE(permissionGaps(granted, granted, granted, {}).empty());

    const auto screen = permissionGaps(granted, granted, missing, {});
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0], (PermissionGap{Kind::screenRecording, u"rectangle.dashed.badge.record"_s, u"Screen Recording"_s,
                             u"No text from the window you're in"_s, u"Log in to an X11 session"_s, {}}));

    const auto all = permissionGaps(missing, missing, missing,
        {{"firefox", u"Firefox"_s, u"Turn on accessibility"_s}, {"chromium", u"Chromium"_s, {}}});
    EXPECT_EQ(kinds(all), (std::vector<Kind>{Kind::accessibility, Kind::inputMonitoring, Kind::screenRecording, Kind::browser, Kind::browser}));
    EXPECT_EQ(all[0].loses, u"No window titles, clicks or widget shortcuts"_s);
    EXPECT_EQ(all[1].symbol, u"keyboard"_s);
    EXPECT_EQ(all[3].name, u"Automation for Firefox"_s);
    EXPECT_EQ(all[3].loses, u"No websites you visit in Firefox"_s);
    EXPECT_EQ(all[3].app, "firefox");
    EXPECT_EQ(all[4].name, u"Automation for Chromium"_s);
}

TEST_F(OverviewFiguresTest, RecentApplicationsNewestFirst)
{
    const auto apps = [](std::initializer_list<std::optional<std::string>> keys) {
        std::vector<core::ActivitySpan> spans;
        std::int64_t t = 0;
        for (const auto& key : keys) {
            spans.push_back(span(t, t + minute, key, key ? "title of " + *key : std::string()));
            t += minute;
        }
        return spans;
    };
    const auto keys = [](const std::vector<core::ActivitySpan>& rows) {
        std::string joinedKeys;
        for (const auto& row : rows)
            joinedKeys += row.appBundle.value_or("-");
        return joinedKeys;
    };
    struct Case {
        std::vector<core::ActivitySpan> spans;
        const char* rows;
    };
    const Case cases[] = {
        {{}, ""},
        {apps({std::nullopt, std::nullopt}), ""},
        {apps({"A", "B", "A", "C", "C"}), "CABA"},
        {apps({"A", "B", "C", "D", "E"}), "EDCB"},
        {apps({"A", std::nullopt, "B", std::nullopt}), "B-A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(recentSpans(c.spans)), c.rows) << c.rows;

    // Of consecutive spans of one application the newest stands for them.
    const auto rows = recentSpans(apps({"A", "A"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, minute);
}

TEST_F(OverviewFiguresTest, AgoTexts)
{
    const std::int64_t now = localTime(2024, 4, 2, 12);
    struct Case {
        std::int64_t elapsed;
        const char* text;
    };
    const Case cases[] = {
        {-5 * minute, "now"}, {0, "now"}, {59999, "now"}, {60000, "1m ago"}, {3599999, "59m ago"},
        {3600000, "1h ago"}, {7199999, "1h ago"}, {30 * hour, "30h ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agoText(now - c.elapsed, now), QString::fromUtf8(c.text)) << c.elapsed;
}

TEST_F(OverviewFiguresTest, RecentRowTitles)
{
    const std::int64_t now = 10 * minute;
    struct Case {
        const char* name;
        core::ActivitySpan span;
        RecentRow row;
    };
    const Case cases[] = {
        {"a window title with the name beside it", span(0, now, "com.a", "Notes <b>"), {"com.a", u"Notes <b>"_s, u"Alpha"_s, u"now"_s}},
        {"the title is the name", span(0, now - 2 * minute, "com.a", "Alpha"), {"com.a", u"Alpha"_s, std::nullopt, u"2m ago"_s}},
        {"an empty title counts as none", span(0, now, "com.a", ""), {"com.a", u"Alpha"_s, std::nullopt, u"now"_s}},
        {"no title", span(0, now, "com.b"), {"com.b", u"com.b"_s, std::nullopt, u"now"_s}},
        {"no application", span(0, now, std::nullopt, "Secret"), {"private", u"Secret"_s, u"Private"_s, u"now"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recentRow(c.span, nameOf, now), c.row) << c.name;
}

std::vector<core::DayTotal> daysFrom(const core::CalendarDays& calendar, std::int64_t first, int count, std::int64_t activeMs = 0)
{
    std::vector<core::DayTotal> days;
    for (int i = 0; i < count; ++i)
        days.push_back({calendar.addDays(first, i), activeMs});
    return days;
}

TEST_F(OverviewFiguresTest, GridWeeksAcrossAYearBoundaryAndAChangeOfTheClocks)
{
    // Monday 25 December 2023 to Sunday 7 April 2024 (summer time from 31 March): 15 weeks.
    const auto days = daysFrom(calendar, localTime(2023, 12, 25), 105);
    const GridWeeks weeks = gridWeeks(days);
    ASSERT_EQ(weeks.size(), 15u);
    EXPECT_EQ(weeks[1].front().day, localTime(2024, 1, 1));
    EXPECT_EQ(weeks[14].front().day, localTime(2024, 4, 1));
    EXPECT_EQ(weeks[13][6].day, localTime(2024, 3, 31));
    for (const auto& week : weeks)
        EXPECT_EQ(week.size(), 7u);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> monday(icu::Calendar::createInstance(icu::Locale("de_DE"), status));
    const auto months = weekMonths(weeks, *monday);
    EXPECT_EQ(months[0], 11);
    EXPECT_EQ(months[1], 0);
    EXPECT_EQ(months[14], 3);
    std::vector<std::size_t> labelled;
    for (std::size_t i = 0; i < weeks.size(); ++i)
        if (labelsMonth(months, i))
            labelled.push_back(i);
    // December starts the grid but only one column begins in it; April begins only in the last.
    EXPECT_EQ(labelled, (std::vector<std::size_t>{1, 6, 10}));

    const auto shorter = gridWeeks(daysFrom(calendar, localTime(2024, 4, 1), 8));
    ASSERT_EQ(shorter.size(), 2u);
    EXPECT_EQ(shorter[1].size(), 1u);
    EXPECT_TRUE(gridWeeks({}).empty());
}

TEST_F(OverviewFiguresTest, MonthLabels)
{
    using M = std::optional<int>;
    struct Case {
        const char* name;
        std::vector<M> months;
        std::vector<bool> labels;
    };
    const Case cases[] = {
        {"first column and each new month with two more", {0, 0, 0, 1, 1, 1, 1}, {true, false, false, true, false, false, false}},
        {"a month in the third-last column", {0, 0, 0, 1, 1, 1}, {true, false, false, true, false, false}},
        {"a month in the second-last column", {0, 0, 0, 0, 1, 1}, {true, false, false, false, false, false}},
        {"the first column when the third begins a new month", {0, 0, 1, 1, 1}, {false, false, true, false, false}},
        {"empty weeks compare equal only to empty ones", {0, M(), M()}, {false, true, false}},
        {"no weeks", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<bool> labels;
        for (std::size_t i = 0; i < c.months.size(); ++i)
            labels.push_back(labelsMonth(c.months, i));
        EXPECT_EQ(labels, c.labels) << c.name;
    }
}

TEST_F(OverviewFiguresTest, GridLevelsPeakAndCellSize)
{
    const std::int64_t peak = 100 * minute;
    struct Case {
        std::int64_t ms;
        int level;
    };
    const Case cases[] = {
        {-1, 0}, {0, 0}, {1, 1}, {25 * minute, 1}, {25 * minute + 1, 2}, {50 * minute, 2}, {51 * minute, 3},
        {75 * minute, 3}, {76 * minute, 4}, {peak, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridLevel(c.ms, peak), c.level) << c.ms;

    EXPECT_EQ(gridPeak({}), 1);
    EXPECT_EQ(gridPeak({{0, -5}, {1, 0}}), 1);
    EXPECT_EQ(gridPeak({{0, 7}, {1, 3}}), 7);
    EXPECT_EQ(gridLevel(1, gridPeak({{0, 1}})), 4) << "a single active day is the peak";

    EXPECT_DOUBLE_EQ(gridCellSize(874, 124), 12);
    EXPECT_DOUBLE_EQ(gridCellSize(2000, 124), 12);
    EXPECT_DOUBLE_EQ(gridCellSize(768, 124), 10);
    EXPECT_DOUBLE_EQ(gridCellSize(300, 124), 6);
    EXPECT_DOUBLE_EQ(gridCellSize(2000, 10), 6);
}

TEST_F(OverviewFiguresTest, GridHoverAndItsLabel)
{
    const std::int64_t first = localTime(2024, 3, 25);
    // Two weeks and a day: Monday 8 April is today, the 9th is not there.
    const GridWeeks weeks = gridWeeks(daysFrom(calendar, first, 15, minute));
    const std::int64_t now = localTime(2024, 4, 8, 12);
    const double pitch = 16;
    struct Case {
        const char* name;
        QPointF point;
        std::optional<std::int64_t> day;
        QPointF at;
    };
    const Case cases[] = {
        {"the first square", {1, 1}, first, {8, 0}},
        {"the gap right of and below a square counts as it", {15.9, 15.9}, first, {8, 0}},
        {"second column, third row", {17, 33}, localTime(2024, 4, 3), {24, 32}},
        {"the last column's only day", {33, 2}, localTime(2024, 4, 8), {40, 0}},
        {"the empty part of the last week", {33, 17}, std::nullopt, {}},
        {"right of the grid", {49, 2}, std::nullopt, {}},
        {"below the grid", {2, 7 * pitch + 1}, std::nullopt, {}},
        {"left of the grid", {-1, 2}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto hit = gridHit(weeks, c.point, pitch, now);
        ASSERT_EQ(hit.has_value(), c.day.has_value()) << c.name;
        if (hit) {
            EXPECT_EQ(hit->day.day, *c.day) << c.name;
            EXPECT_EQ(hit->at, c.at) << c.name;
        }
    }
    EXPECT_FALSE(gridHit(weeks, {33, 2}, pitch, localTime(2024, 4, 7, 23))) << "a day after now";

    EXPECT_EQ(gridLabelCentre({8, 0}, 848), QPointF(70, -22));
    EXPECT_EQ(gridLabelCentre({840, 32}, 848), QPointF(778, 10));
    EXPECT_EQ(gridLabelCentre({400, 16}, 848), QPointF(400, -6));
    EXPECT_EQ(gridLabelCentre({20, 0}, 100), QPointF(30, -22)) << "in a narrow grid the right bound wins";

    EXPECT_EQ(gridTooltip({localTime(2024, 4, 8), 95 * minute}, text), (QStringList{u"Monday, Apr 8"_s, u"1h35m"_s}));
    EXPECT_EQ(gridTooltip({localTime(2024, 4, 8), 0}, text), (QStringList{u"Monday, Apr 8"_s, u"nothing recorded"_s}));
}

TEST_F(OverviewFiguresTest, WeekdayLettersFollowTheFirstWeekday)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> sunday(icu::Calendar::createInstance(icu::Locale("en_US"), status));
    std::unique_ptr<icu::Calendar> monday(icu::Calendar::createInstance(icu::Locale("en_GB"), status));
    EXPECT_EQ(weekdayLetters(*sunday), (QStringList{u""_s, u"M"_s, u""_s, u"W"_s, u""_s, u"F"_s, u""_s}));
    EXPECT_EQ(weekdayLetters(*monday), (QStringList{u""_s, u"T"_s, u""_s, u"T"_s, u""_s, u"S"_s, u""_s}));
}

TEST_F(OverviewFiguresTest, TimelineBlocksJoinSpansOfOneApplicationWithinASecond)
{
    const std::int64_t t = localTime(2024, 4, 2, 9, 40);
    struct Case {
        const char* name;
        std::vector<core::ActivitySpan> spans;
        std::vector<DayBlock> blocks;
    };
    const Case cases[] = {
        {"no spans", {}, {}},
        {"999 ms apart join, with the first title",
         {span(t, t + 5 * minute, "com.a", "One"), span(t + 5 * minute + 999, t + 10 * minute, "com.a", "Two")},
         {{"com.a", t, t + 10 * minute, "One"}}},
        {"a second apart stay two",
         {span(t, t + 5 * minute, "com.a", "One"), span(t + 5 * minute + 1000, t + 10 * minute, "com.a", "Two")},
         {{"com.a", t, t + 5 * minute, "One"}, {"com.a", t + 5 * minute + 1000, t + 10 * minute, "Two"}}},
        {"A, B, A are three blocks",
         {span(t, t + minute, "com.a"), span(t + minute, t + 2 * minute, "com.b"), span(t + 2 * minute, t + 3 * minute, "com.a")},
         {{"com.a", t, t + minute, {}}, {"com.b", t + minute, t + 2 * minute, {}}, {"com.a", t + 2 * minute, t + 3 * minute, {}}}},
        {"spans without an application are the private bucket's, however short",
         {span(t, t + 1, std::nullopt), span(t + 1, t + 2, std::nullopt)},
         {{"private", t, t + 2, {}}}},
        {"a span that starts before the block's end joins it",
         {span(t, t + 2 * minute, "com.a"), span(t + minute, t + 90000, "com.a")},
         {{"com.a", t, t + 90000, {}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayBlocks(c.spans), c.blocks) << c.name;
}

TEST_F(OverviewFiguresTest, TimelineWindowTicksAndMarker)
{
    const std::vector<DayBlock> blocks{{"com.a", localTime(2024, 4, 2, 9, 40), localTime(2024, 4, 2, 9, 45), {}}};
    const auto early = timelineWindow(blocks, localTime(2024, 4, 2, 9, 50), calendar);
    ASSERT_TRUE(early);
    EXPECT_EQ(*early, (TimelineWindow{localTime(2024, 4, 2, 9), localTime(2024, 4, 2, 10)}));
    EXPECT_DOUBLE_EQ(markerX(localTime(2024, 4, 2, 9, 50), *early, 600), 500);
    const auto late = timelineWindow(blocks, localTime(2024, 4, 2, 14, 20), calendar);
    EXPECT_EQ(*late, (TimelineWindow{localTime(2024, 4, 2, 9), localTime(2024, 4, 2, 14, 20)}));
    EXPECT_DOUBLE_EQ(markerX(localTime(2024, 4, 2, 14, 20), *late, 600), 598.5);
    EXPECT_FALSE(timelineWindow({}, 0, calendar));

    const TimelineWindow ten{localTime(2024, 4, 2, 8), localTime(2024, 4, 2, 18)};
    const auto every = timelineTicks(ten, 640);
    ASSERT_EQ(every.size(), 11u);
    EXPECT_EQ(every.back(), ten.end);
    EXPECT_DOUBLE_EQ(tickLabelX(every.back(), ten, 640), 610);
    EXPECT_DOUBLE_EQ(tickLabelX(every[1], ten, 640), 64);
    EXPECT_EQ(timelineTicks(ten, 320).size(), 6u);
    EXPECT_EQ(timelineTicks(ten, 320)[1], localTime(2024, 4, 2, 10));
    const TimelineWindow odd{localTime(2024, 4, 2, 8), localTime(2024, 4, 2, 10, 30)};
    EXPECT_EQ(timelineTicks(odd, 640).size(), 3u) << "the end is a tick only when it falls on one";
    EXPECT_EQ(timelineTicks(odd, 10).size(), 1u) << "a narrow chart steps over the whole window";

    // 3 ms of a window 600 wide is far under 3.5: drawn 1.5 wide.
    const DayBlock narrow{"com.a", ten.start + hour, ten.start + hour + 3, {}};
    EXPECT_DOUBLE_EQ(blockSpan(narrow, ten, 600).second, 1.5);
    const DayBlock wide{"com.a", ten.start, ten.start + hour, {}};
    EXPECT_EQ(blockSpan(wide, ten, 600), (std::pair<double, double>{1, 58}));
}

TEST_F(OverviewFiguresTest, TimelineHoverPicksTheFirstBlockWithinThreePoints)
{
    const TimelineWindow window{0, 600000}; // 1000 ms per point in a chart 600 wide
    const std::vector<DayBlock> blocks{{"com.a", 100000, 200000, {}}, {"com.b", 204000, 300000, {}}, {"com.c", 400000, 401000, {}}};
    struct Case {
        const char* name;
        double x;
        double y;
        std::optional<std::size_t> block;
    };
    const Case cases[] = {
        {"inside a block", 150, 10, 0},
        {"under 3 before a block", 97.5, 10, 0},
        {"just over 3 before", 96.9, 10, std::nullopt},
        {"within reach of two: the earlier wins", 202, 10, 0},
        {"3 after the second", 303, 10, 1},
        {"between blocks", 350, 10, std::nullopt},
        {"34 below the top", 150, 34, std::nullopt},
        {"just above 34", 150, 33.9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timelineHit(blocks, window, 600, c.x, c.y), c.block) << c.name;

    EXPECT_DOUBLE_EQ(timelineLabelCentre(0, 600), 120);
    EXPECT_DOUBLE_EQ(timelineLabelCentre(600, 600), 480);
    EXPECT_DOUBLE_EQ(timelineLabelCentre(300, 600), 300);
}

TEST_F(OverviewFiguresTest, TimelineTooltipAndColours)
{
    const DayBlock block{"com.a", localTime(2024, 4, 2, 9, 40), localTime(2024, 4, 2, 9, 50), "Notes"};
    EXPECT_EQ(blockTooltip(block, nameOf, text), (QStringList{u"Alpha"_s, u"Notes"_s, u"9:40\u202fAM\u20139:50\u202fAM \u00b7 10m"_s}));
    DayBlock untitled = block;
    untitled.window = std::string();
    untitled.app = "private";
    EXPECT_EQ(blockTooltip(untitled, nameOf, text), (QStringList{u"Private"_s, u"9:40\u202fAM\u20139:50\u202fAM \u00b7 10m"_s}));

    struct Case {
        const char* text;
        QColor color;
    };
    const Case cases[] = {
        {"3987e5", QColor(57, 135, 229)}, {"3987E5", QColor(57, 135, 229)}, {"#3987e5", QColor(0, 0, 0)},
        {"", QColor(0, 0, 0)}, {" 3987e5", QColor(0, 0, 0)}, {"+ff", QColor(0, 0, 255)}, {"-1", QColor(255, 255, 255)},
        {"1ff0000", QColor(255, 0, 0)}, {"1ffffffffffffffff", QColor(0, 0, 0)}, {"-", QColor(0, 0, 0)}, {"xyz", QColor(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexColor(c.text), c.color) << c.text;
    EXPECT_EQ(timelineColor(1, true), QColor(0xd9, 0x59, 0x26));
    EXPECT_EQ(timelineColor(2, false), QColor(0x1b, 0xaf, 0x7a));
}

TEST_F(OverviewFiguresTest, TopKeysKeepTheMapOrderOnTies)
{
    const core::Stats::Counts times{{"a", 10}, {"b", 50}, {"c", 30}, {"d", 30}, {"e", 20}};
    EXPECT_EQ(topKeys(times, 3), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(topKeys(times, 9).size(), 5u);
    EXPECT_TRUE(topKeys({}, 3).empty());
}

} // namespace
} // namespace tessellon::stats::testing

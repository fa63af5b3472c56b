// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/SessionFigures.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/DataPaths.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace tessellon::stats::testing {
namespace {

using Range = StatsModel::Range;

class StatsModelTest : public ::testing::Test, protected WeekFixture {
protected:
    StatsModel::Clock clock()
    {
        return [this] { return now; };
    }
    std::unique_ptr<StatsModel> model(Range range)
    {
        return std::make_unique<StatsModel>(range, StatsModel::storeLoader(database, clock()), clock());
    }
    static bool settle(StatsModel& model) { return QTest::qWaitFor([&] { return !model.loading(); }, 5000); }
};

TEST_F(StatsModelTest, EachRangeLoadsItsDaysEndingWithTheDay)
{
    struct Case {
        Range range;
        std::size_t days;
        std::int64_t first;
        std::int64_t active;
    };
    const Case cases[] = {
        {Range::day, 1, day(4, 2), 120 * minute},
        {Range::week, 7, day(3, 27), 350 * minute},
        {Range::month, 30, day(3, 4), 350 * minute},
    };
    for (const Case& c : cases) {
        auto stats = model(c.range);
        EXPECT_EQ(stats->day(), day(4, 2)) << "the start of today";
        EXPECT_TRUE(stats->days().empty()) << "nothing before the first reload";
        QSignalSpy figures(stats.get(), &StatsModel::figuresChanged);
        stats->reload();
        EXPECT_TRUE(stats->loading());
        ASSERT_TRUE(settle(*stats));
        EXPECT_EQ(figures.count(), 1);
        ASSERT_EQ(stats->days().size(), c.days);
        EXPECT_EQ(stats->days().front().day, c.first);
        EXPECT_EQ(stats->days().back().day, stats->day());
        EXPECT_EQ(stats->stats().activeMs, c.active);
        EXPECT_EQ(stats->spans().back().end, now);
        EXPECT_FALSE(stats->error());
    }
}

TEST_F(StatsModelTest, TopApplicationsOfTheWeekWithTheirNames)
{
    auto week = model(Range::week);
    week->reload();
    ASSERT_TRUE(settle(*week));
    EXPECT_EQ(week->topApps(3), (std::vector<std::string>{"com.a", "com.b", "private"}));
    EXPECT_EQ(week->topApps(1), (std::vector<std::string>{"com.a"}));
    const std::pair<const char*, QString> names[] = {
        {"com.a", QStringLiteral("Alpha")},
        {"com.b", QStringLiteral("Beta <b>")}, // as stored: views show it as plain text
        {"private", QStringLiteral("Private")},
        {"com.unknown", QStringLiteral("com.unknown")},
    };
    for (const auto& [bundle, name] : names)
        EXPECT_EQ(week->name(bundle), name) << bundle;
}

TEST_F(StatsModelTest, EveryChangeOfDayOrRangeFlushesAndReloads)
{
    auto stats = model(Range::day);
    int flushes = 0;
    stats->setFlush([&](std::function<void()> done) {
        ++flushes;
        done();
    });
    QSignalSpy days(stats.get(), &StatsModel::dayChanged);
    stats->setDay(stats->day());
    EXPECT_EQ(flushes, 1);
    ASSERT_TRUE(settle(*stats));
    stats->setRange(Range::day);
    EXPECT_EQ(flushes, 2) << "the same range reloads too";
    ASSERT_TRUE(settle(*stats));
    stats->setDay(day(3, 31));
    ASSERT_TRUE(settle(*stats));
    EXPECT_EQ(flushes, 3);
    EXPECT_EQ(days.count(), 2);
    EXPECT_EQ(stats->days(), (std::vector<core::DayTotal>{{day(3, 31), 140 * minute}}));
    stats->setRange(Range::week);
    ASSERT_TRUE(settle(*stats));
    EXPECT_EQ(stats->days().front().day, day(3, 25));
    EXPECT_EQ(stats->days().size(), 7u);
}

// The recorder's buffer is stored before the load reads: what the user did a moment ago counts.
TEST_F(StatsModelTest, TheLoadWaitsForTheFlush)
{
    auto stats = model(Range::day);
    std::function<void()> pending;
    stats->setFlush([&](std::function<void()> done) { pending = std::move(done); });
    QSignalSpy published(stats.get(), &StatsModel::figuresChanged);
    stats->reload();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(stats->loading());
    QTest::qWait(100);
    EXPECT_EQ(published.count(), 0) << "nothing is read before the buffer is stored";

    // The buffer: a last minute in com.b, written as the flush ends.
    now += 30 * minute;
    core::EventStore(database).append({activityEvent(localTime(2024, 4, 2, 12, 20), Kind::inputClick, std::string("com.b"), "Mail")});
    std::exchange(pending, nullptr)();
    ASSERT_TRUE(settle(*stats));
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(stats->stats().clicks, 1);

    // A reload that waits for its flush gives way to a newer one.
    stats->reload();
    auto first = std::exchange(pending, nullptr);
    stats->reload();
    std::exchange(pending, nullptr)();
    first();
    ASSERT_TRUE(settle(*stats));
    QTest::qWait(50);
    EXPECT_EQ(published.count(), 2);
}

TEST_F(StatsModelTest, AFailedLoadKeepsTheFiguresUntilOneSucceeds)
{
    std::filesystem::path path = database;
    auto stats = std::make_unique<StatsModel>(
        Range::day, [&](const StatsModel::LoadRequest& request) { return StatsModel::storeLoader(path, clock())(request); }, clock());
    stats->reload();
    ASSERT_TRUE(settle(*stats));
    const auto loaded = stats->days();

    path = folder.path(); // a folder where the database should be
    QSignalSpy errors(stats.get(), &StatsModel::errorChanged);
    stats->reload();
    ASSERT_TRUE(settle(*stats));
    ASSERT_TRUE(stats->error());
    EXPECT_TRUE(stats->error()->startsWith(QStringLiteral("open ")));
    EXPECT_TRUE(stats->error()->contains(QString::fromStdString(folder.path().string())));
    EXPECT_EQ(stats->days(), loaded);
    EXPECT_EQ(errors.count(), 1);

    path = database;
    stats->reload();
    ASSERT_TRUE(settle(*stats));
    EXPECT_FALSE(stats->error());
    EXPECT_EQ(errors.count(), 2);
}

// A gate a load waits at until the test opens it.
struct ModelGate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> reached = false;

    void pass()
    {
        reached = true;
        opened.wait();
    }
};

TEST_F(StatsModelTest, OnlyTheLatestReloadPublishes)
{
    ModelGate older;
    ModelGate newer;
    const std::int64_t sunday = day(3, 31);
    auto stats = std::make_unique<StatsModel>(
        Range::day,
        [&](const StatsModel::LoadRequest& request) {
            (request.from == sunday ? older : newer).pass();
            return StatsModel::storeLoader(database, clock())(request);
        },
        clock());
    QSignalSpy figures(stats.get(), &StatsModel::figuresChanged);
    QSignalSpy loading(stats.get(), &StatsModel::loadingChanged);
    stats->setDay(sunday);
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.reached.load(); }));
    stats->setDay(day(4, 2));

    // The older load ends first, while the newer one waits.
    older.open.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return newer.reached.load(); }));
    QTest::qWait(50);
    EXPECT_EQ(figures.count(), 0) << "the older day's figures were published";
    EXPECT_TRUE(stats->loading()) << "loading ended with the older load";

    newer.open.set_value();
    ASSERT_TRUE(settle(*stats));
    EXPECT_EQ(figures.count(), 1);
    EXPECT_EQ(loading.count(), 2) << "on once, off once";
    EXPECT_EQ(stats->days(), (std::vector<core::DayTotal>{{day(4, 2), 120 * minute}}));
}

// The layout a model publishes is the one its figures give, made off the main thread.
void expectLaidOutFromFigures(const StatsModel& stats)
{
    ASSERT_TRUE(stats.sessions());
    const SessionLayout& layout = *stats.sessions();
    EXPECT_EQ(layout.stretches, sessionStretchesAt(stats.spans()));
    EXPECT_EQ(layout.window, chartWindow(stats.spans(), core::CalendarDays()));
    const std::vector<std::string> top = stats.topApps(timelineChartLanes);
    EXPECT_EQ(layout.blocks, timelineBlocks(stats.spans(), std::set<std::string, std::less<>>(top.begin(), top.end())));
    std::size_t inLanes = 0;
    for (const auto& blocks : layout.laneBlocks)
        inLanes += blocks.size();
    EXPECT_EQ(inLanes, layout.blocks.size());
}

TEST_F(StatsModelTest, TheSessionsLayoutComesWithTheLatestFigures)
{
    // A day's load lays its sessions out; a week's does not. The older day's load ends after the
    // newer day was asked for, and its layout goes with its figures.
    for (const Range range : {Range::day, Range::week}) {
        SCOPED_TRACE(int(range));
        ModelGate older;
        const std::int64_t sunday = day(3, 31);
        auto stats = std::make_unique<StatsModel>(
            range,
            [&](const StatsModel::LoadRequest& request) {
                if (request.to == day(4, 1))
                    older.pass();
                return StatsModel::storeLoader(database, clock())(request);
            },
            clock());
        stats->setDay(sunday);
        ASSERT_TRUE(QTest::qWaitFor([&] { return older.reached.load(); }));
        stats->setDay(day(4, 2));
        QSignalSpy figures(stats.get(), &StatsModel::figuresChanged);
        older.open.set_value();
        ASSERT_TRUE(settle(*stats));
        EXPECT_EQ(figures.count(), 1);
        EXPECT_EQ(stats->days().back().day, day(4, 2));
        ASSERT_FALSE(stats->spans().empty());
        if (range == Range::day)
            expectLaidOutFromFigures(*stats);
        else
            EXPECT_FALSE(stats->sessions());
    }
}

TEST_F(StatsModelTest, ASupersededLoadStopsEarly)
{
    std::atomic<bool> started = false;
    std::atomic<int> stopped = 0;
    auto stats = std::make_unique<StatsModel>(
        Range::day,
        [&](const StatsModel::LoadRequest& request) -> core::RangeStats {
            if (request.from == day(3, 31)) {
                started = true;
                while (!request.cancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++stopped;
                throw core::LoadCancelled{};
            }
            return StatsModel::storeLoader(database, clock())(request);
        },
        clock());
    stats->setDay(day(3, 31));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }));
    stats->setDay(day(4, 2));
    ASSERT_TRUE(settle(*stats));
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_EQ(stats->days().front().day, day(4, 2));
    EXPECT_FALSE(stats->error());
}

TEST_F(StatsModelTest, DestroyingTheModelStopsItsLoad)
{
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;
    auto stats = std::make_unique<StatsModel>(
        Range::day,
        [&](const StatsModel::LoadRequest& request) -> core::RangeStats {
            started = true;
            while (!request.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
            throw core::LoadCancelled{};
        },
        clock());
    stats->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }));
    stats.reset();
    EXPECT_TRUE(stopped.load()) << "the model went while its load still ran";
}

TEST_F(StatsModelTest, TopApplicationsAndNames)
{
    core::RangeStats figures;
    figures.stats.timePerApp = {{"a", 5 * minute}, {"b", 9 * minute}, {"c", 1 * minute}, {"d", 9 * minute}};
    figures.names = {{"a", "Alpha"}, {"b", "Beta"}};
    StatsModel stats(Range::day, [&](const StatsModel::LoadRequest&) { return figures; }, clock());
    EXPECT_TRUE(stats.topApps(3).empty());
    stats.reload();
    ASSERT_TRUE(settle(stats));
    const std::pair<std::size_t, std::vector<std::string>> cases[] = {
        {3, {"b", "d", "a"}}, {10, {"b", "d", "a", "c"}}, {0, {}},
    };
    for (const auto& [count, top] : cases)
        EXPECT_EQ(stats.topApps(count), top) << count;
    EXPECT_EQ(stats.name("private"), QStringLiteral("Private"));
    EXPECT_EQ(stats.name("a"), QStringLiteral("Alpha"));
    EXPECT_EQ(stats.name("c"), QStringLiteral("c"));
}

TEST(StatsModelRange, TitlesAndDays)
{
    const std::tuple<Range, const char*, int> cases[] = {{Range::day, "Day", 0}, {Range::week, "Week", 6}, {Range::month, "Month", 29}};
    for (const auto& [range, title, before] : cases) {
        EXPECT_EQ(StatsModel::title(range), QString::fromLatin1(title));
        EXPECT_EQ(StatsModel::rangeNamed(QString::fromLatin1(title)), range);
        EXPECT_EQ(StatsModel::daysBefore(range), before);
    }
    for (const char* other : {"day", "Week ", "", "Year"})
        EXPECT_EQ(StatsModel::rangeNamed(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(StatsModelStatics, ReadTheDatabaseOfTheDataFolder)
{
    const tessellon::testing::TimeZoneScope zone("Europe/Berlin");
    core::DataPaths::prepare();
    core::EventStore(core::DataPaths::database()).append(WeekFixture::events());
    const auto calendar = defaultCalendar();
    const core::RangeStats week = StatsModel::load(WeekFixture::day(3, 27), WeekFixture::day(4, 3), *calendar);
    EXPECT_EQ(week.days.size(), 7u);
    EXPECT_EQ(week.days[2].activeMs, 60 * minute);
    const auto totals = StatsModel::dayTotals(WeekFixture::day(3, 29), WeekFixture::day(3, 31), *calendar);
    EXPECT_EQ(totals, (std::vector<core::DayTotal>{{WeekFixture::day(3, 29), 60 * minute}, {WeekFixture::day(3, 30), 10 * minute}}));
}

} // namespace
} // namespace tessellon::stats::testing

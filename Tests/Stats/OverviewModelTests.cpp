// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/OverviewModel.h"
#include "TessellonCore/CalendarDays.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessellon::stats::testing {
namespace {

class OverviewModelTest : public ::testing::Test, protected WeekFixture {
protected:
    void SetUp() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("de_DE"), status);
    }
    OverviewModel::Clock clock()
    {
        return [this] { return now.load(); };
    }
    std::unique_ptr<OverviewModel> model(OverviewModel::TodayLoader today = {}, OverviewModel::DaysLoader days = {})
    {
        auto [storeToday, storeDays] = OverviewModel::storeLoaders(database, clock());
        return std::make_unique<OverviewModel>(today ? today : storeToday, days ? days : storeDays, clock());
    }
    // Until both halves have published at least once more than `before`.
    static bool settle(QSignalSpy& spy, int count) { return QTest::qWaitFor([&] { return spy.count() >= count; }, 5000); }

    std::atomic<std::int64_t> now = WeekFixture::now;
};

TEST_F(OverviewModelTest, LoadsTodayAndTheYearFromTheStore)
{
    auto overview = model();
    EXPECT_TRUE(overview->spans().empty());
    EXPECT_EQ(overview->today().activeMs, 0);
    QSignalSpy today(overview.get(), &OverviewModel::todayChanged);
    QSignalSpy days(overview.get(), &OverviewModel::daysChanged);
    overview->reload();
    ASSERT_TRUE(settle(days, 1));
    EXPECT_EQ(today.count(), 1);
    EXPECT_EQ(overview->today().activeMs, 120 * minute);
    ASSERT_EQ(overview->spans().size(), 2u);
    EXPECT_EQ(overview->spans()[1].appBundle, "com.b");
    EXPECT_EQ(overview->name("com.b"), QStringLiteral("Beta <b>"));
    // Tuesday 2 April, in a week that starts on Monday: 52 weeks and two days.
    ASSERT_EQ(overview->days().size(), 366u);
    EXPECT_EQ(overview->days().front().day, localTime(2023, 4, 3));
    EXPECT_EQ(overview->days().back(), (core::DayTotal{day(4, 2), 120 * minute}));
}

TEST_F(OverviewModelTest, TheYearBeginsOnTheFirstDayOfAWeek)
{
    struct Case {
        const char* name;
        const char* locale;
        std::int64_t now;
        std::size_t days;
    };
    const Case cases[] = {
        {"a Monday where weeks start on Monday", "de_DE", localTime(2024, 4, 8, 9), 365},
        {"a Sunday where weeks start on Monday", "de_DE", localTime(2024, 4, 14, 23, 59), 371},
        {"the Sunday of the change to summer time", "de_DE", localTime(2024, 3, 31, 12), 371},
        {"a Sunday where weeks start on Sunday", "en_US", localTime(2024, 4, 14, 9), 365},
        {"the first of January", "de_DE", localTime(2025, 1, 1, 9), 367},
    };
    for (const Case& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(c.locale), status));
        const OverviewRange range = OverviewModel::range(c.now, *calendar);
        const core::CalendarDays days(*calendar);
        EXPECT_EQ(range.today, days.startOfDay(c.now)) << c.name;
        EXPECT_EQ(range.tomorrow, days.addDays(range.today, 1)) << c.name;
        std::size_t count = 0;
        for (std::int64_t d = range.yearStart; d < range.tomorrow; d = days.addDays(d, 1))
            ++count;
        EXPECT_EQ(count, c.days) << c.name;
        EXPECT_EQ(days.startOfDay(range.yearStart), range.yearStart) << c.name;
        calendar->setTime(UDate(range.yearStart), status);
        EXPECT_EQ(calendar->get(UCAL_DAY_OF_WEEK, status), int(calendar->getFirstDayOfWeek())) << c.name;
    }
}

// A gate a load waits at until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> reached = false;

    void pass()
    {
        reached = true;
        opened.wait();
    }
};

TEST_F(OverviewModelTest, AReloadFromBeforeMidnightNeverPublishesOverALaterOne)
{
    Gate beforeMidnight;
    auto [storeToday, storeDays] = OverviewModel::storeLoaders(database, clock());
    auto overview = model([&, load = storeToday](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
        if (from == day(4, 1))
            beforeMidnight.pass();
        return load(from, to, calendar);
    });
    QSignalSpy today(overview.get(), &OverviewModel::todayChanged);
    QSignalSpy days(overview.get(), &OverviewModel::daysChanged);
    now = localTime(2024, 4, 1, 23, 59);
    overview->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return beforeMidnight.reached.load(); }));
    now = localTime(2024, 4, 2, 12);
    overview->reload();
    beforeMidnight.open.set_value();
    ASSERT_TRUE(settle(days, 1));
    QTest::qWait(50);
    EXPECT_EQ(today.count(), 1) << "the reload before midnight published";
    EXPECT_EQ(days.count(), 1);
    EXPECT_EQ(overview->today().activeMs, 120 * minute);
    EXPECT_EQ(overview->days().back().day, day(4, 2));
}

TEST_F(OverviewModelTest, AFailedHalfKeepsItsFigures)
{
    std::atomic<bool> todayFails = false;
    std::atomic<bool> daysFail = false;
    auto [storeToday, storeDays] = OverviewModel::storeLoaders(database, clock());
    auto overview = model(
        [&, load = storeToday](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
            if (todayFails)
                throw core::StoreError{"unable to open database file"};
            return load(from, to, calendar);
        },
        [&, load = storeDays](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
            if (daysFail)
                throw core::StoreError{"disk I/O error"};
            return load(from, to, calendar);
        });
    QSignalSpy today(overview.get(), &OverviewModel::todayChanged);
    QSignalSpy days(overview.get(), &OverviewModel::daysChanged);
    overview->reload();
    ASSERT_TRUE(settle(days, 1));
    const auto firstDays = overview->days();

    // Today fails, the year is read: a day later, the days move on and today stays.
    todayFails = true;
    now = localTime(2024, 4, 3, 12);
    overview->reload();
    ASSERT_TRUE(settle(days, 2));
    EXPECT_EQ(today.count(), 1);
    EXPECT_EQ(overview->today().activeMs, 120 * minute);
    EXPECT_NE(overview->days(), firstDays);

    // And the other way round.
    todayFails = false;
    daysFail = true;
    const auto secondDays = overview->days();
    overview->reload();
    ASSERT_TRUE(settle(today, 2));
    QTest::qWait(50);
    EXPECT_EQ(days.count(), 2);
    EXPECT_EQ(overview->days(), secondDays);
    EXPECT_EQ(overview->today().activeMs, 0) << "3 April has nothing recorded";
}

TEST_F(OverviewModelTest, TheLoadWaitsForTheFlushToBeStored)
{
    auto overview = model();
    std::function<void()> stored;
    int flushes = 0;
    overview->setFlush([&](std::function<void()> done) {
        ++flushes;
        stored = std::move(done);
    });
    QSignalSpy today(overview.get(), &OverviewModel::todayChanged);
    overview->reload();
    EXPECT_EQ(flushes, 1);
    QTest::qWait(50);
    EXPECT_EQ(today.count(), 0) << "loaded before the recorder's buffer was stored";

    // What the recorder held is written, then it says so.
    {
        core::EventStore store(database);
        store.append({activityEvent(localTime(2024, 4, 2, 11, 30), Kind::appActivate, std::string("com.c"), "Late")});
    }
    ASSERT_TRUE(stored);
    stored();
    ASSERT_TRUE(settle(today, 1));
    ASSERT_FALSE(overview->spans().empty());
    EXPECT_EQ(overview->spans().back().appBundle, "com.c");

    // A flush that answers after a newer reload began is passed over.
    std::function<void()> older = stored;
    overview->reload();
    std::function<void()> newer = stored;
    older();
    QTest::qWait(50);
    EXPECT_EQ(today.count(), 1);
    newer();
    ASSERT_TRUE(settle(today, 2));
    EXPECT_EQ(flushes, 2);
}

TEST_F(OverviewModelTest, NamesOfApplications)
{
    auto overview = model();
    EXPECT_EQ(overview->name("private"), QStringLiteral("Private"));
    EXPECT_EQ(overview->name("org.unknown"), QStringLiteral("org.unknown"));
    {
        core::EventStore store(database);
        store.upsertApp("private", std::string("Not this"), std::nullopt, std::nullopt);
    }
    QSignalSpy today(overview.get(), &OverviewModel::todayChanged);
    overview->reload();
    ASSERT_TRUE(settle(today, 1));
    EXPECT_EQ(overview->name("com.a"), QStringLiteral("Alpha"));
    EXPECT_EQ(overview->name("private"), QStringLiteral("Private"));
}

TEST_F(OverviewModelTest, DestroyingTheModelWaitsForItsLoad)
{
    Gate gate;
    std::atomic<bool> finished = false;
    auto [storeToday, storeDays] = OverviewModel::storeLoaders(database, clock());
    auto overview = model([&, load = storeToday](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
        gate.pass();
        auto figures = load(from, to, calendar);
        finished = true;
        return figures;
    });
    overview->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached.load(); }));
    auto destroyed = std::async(std::launch::async, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); gate.open.set_value(); });
    overview.reset();
    EXPECT_TRUE(finished);
    QTest::qWait(20); // a result still queued must not reach the gone model
}

} // namespace
} // namespace tessellon::stats::testing

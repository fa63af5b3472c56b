// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/TodayActivity.h"

#include "../TessellonCore/ActivityFixtures.h"
#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"
#include "TessellonCore/Duration.h"
#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>

namespace tessellon::widgets {
namespace {

using core::Event;
using core::JSONValue;
using tessellon::testing::activityEvent;

constexpr std::int64_t minute = 60'000;
// 2025-03-10 00:00 UTC, the day of every test; the clock starts at 15:00.
constexpr std::int64_t midnight = 1'741'564'800'000;

class TodayFixture : public ::testing::Test {
protected:
    TodayFixture()
    {
        core::EventStore created(database()); // the schema, as the recorder leaves it
    }
    std::filesystem::path database() const { return folder / "activity.sqlite"; }
    void add(std::vector<Event> events)
    {
        core::EventStore store(database());
        store.append(events);
    }
    std::string text(const JSONValue::Object& figures, const char* key)
    {
        const auto& value = figures.at(key);
        return value.string() ? *value.string() : value.write().value_or("?");
    }

    tessellon::testing::TemporaryFolder folder;
    tessellon::testing::TimeZoneScope zone{"UTC"};
    std::int64_t now = midnight + 15 * 60 * minute;
    TodayActivity today{database(), [this] { return now; }};
};

TEST_F(TodayFixture, AnEmptyDayGivesZerosAndEmptyTexts)
{
    const auto figures = today.compute();
    ASSERT_TRUE(figures);
    EXPECT_EQ(*figures, (JSONValue::Object{{"today", JSONValue("0s")}, {"today_minutes", JSONValue(0)}, {"focus", JSONValue("0s")},
                                           {"focus_minutes", JSONValue(0)}, {"app_name", JSONValue("")}, {"top", JSONValue("")},
                                           {"switches", JSONValue(0)}}));
}

TEST_F(TodayFixture, TopApplicationsFocusAndTheFrontApplication)
{
    const auto start = now - 100 * minute;
    add({activityEvent(midnight - 10 * minute, Event::Kind::appActivate, "org.yesterday"),
         activityEvent(start, Event::Kind::appActivate, "org.example.Mail"),
         activityEvent(start + 10 * minute, Event::Kind::appActivate, "org.example.Chat"),
         activityEvent(start + 13 * minute, Event::Kind::appActivate, "org.example.Docs"),
         activityEvent(start + 16 * minute, Event::Kind::appActivate, "org.example.Code"),
         activityEvent(start + 40 * minute, Event::Kind::appActivate, "org.example.Code", "other window"),
         activityEvent(start + 99 * minute + 1000, Event::Kind::appActivate, "org.example.Code", "third window")});
    {
        core::EventStore store(database());
        store.upsertApp("org.example.Code", std::string("Code"), std::nullopt, std::nullopt);
        store.upsertApp("org.example.Mail", std::string("Mail"), std::nullopt, std::nullopt);
    }
    const auto figures = today.compute();
    ASSERT_TRUE(figures);
    EXPECT_EQ(text(*figures, "top"), "Code 1h24m \xC2\xB7 Mail 10m \xC2\xB7 org.example.Chat 3m")
        << "Chat and Docs tie at 3m: the name decides";
    EXPECT_EQ(text(*figures, "app_name"), "Code");
    EXPECT_EQ(text(*figures, "focus"), "1h24m") << "windows of the same application make one stretch";
    EXPECT_EQ(text(*figures, "today"), "1h40m");
    EXPECT_EQ(figures->at("today_minutes"), JSONValue(100));
    EXPECT_EQ(figures->at("switches"), JSONValue(3));
}

TEST_F(TodayFixture, TheFocusStretchEndsAtGapsOtherApplicationsAndFiveIdleSeconds)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::int64_t focus;
    };
    const auto t = now - 30 * minute;
    const Case cases[] = {
        {"A B A: only the last A", {activityEvent(t, Event::Kind::appActivate, "A"), activityEvent(t + minute, Event::Kind::appActivate, "B"),
                                    activityEvent(t + 2 * minute, Event::Kind::appActivate, "A")}, 28 * minute},
        {"ended 4999 ms ago counts", {activityEvent(t, Event::Kind::appActivate, "A"), activityEvent(now - 4999, Event::Kind::idleStart)}, 30 * minute},
        {"ended 5000 ms ago is over", {activityEvent(t, Event::Kind::appActivate, "A"), activityEvent(now - 5000, Event::Kind::idleStart)}, 0},
        {"a gap splits the same application", {activityEvent(t, Event::Kind::appActivate, "A"), activityEvent(t + minute, Event::Kind::idleStart),
                                               activityEvent(t + minute + 1, Event::Kind::idleEnd, "A"),
                                               activityEvent(t + minute + 2, Event::Kind::appActivate, "A", "w2")}, 29 * minute - 1},
    };
    for (const auto& c : cases) {
        tessellon::testing::TemporaryFolder other;
        const auto file = other.path() / "a.sqlite";
        core::EventStore(file).append(c.events);
        TodayActivity fresh(file, [this] { return now; });
        const auto figures = fresh.compute();
        ASSERT_TRUE(figures) << c.name;
        EXPECT_EQ(figures->at("focus_minutes"), JSONValue(c.focus / minute)) << c.name;
        EXPECT_EQ(text(*figures, "focus"), core::formatDuration(c.focus)) << c.name;
    }
}

TEST_F(TodayFixture, NewRowsAreReadIncrementallyAndMidnightStartsOver)
{
    add({activityEvent(now - 2 * minute + 1, Event::Kind::appActivate, "A")});
    auto first = today.compute();
    EXPECT_EQ(first->at("today_minutes"), JSONValue(1)) << "just under two minutes";
    add({activityEvent(now, Event::Kind::appActivate, "B")});
    now += 5 * minute;
    auto second = today.compute();
    EXPECT_EQ(second->at("switches"), JSONValue(1));
    EXPECT_EQ(second->at("app_name"), JSONValue("B"));

    now = midnight + 24 * 60 * minute + 10 * 1000; // ten seconds into the next day
    auto next = today.compute();
    EXPECT_EQ(next->at("switches"), JSONValue(0));
    EXPECT_EQ(next->at("app_name"), JSONValue(""));
}

TEST_F(TodayFixture, AMissingDatabaseGivesNothingUntilItAppears)
{
    TodayActivity missing(folder / "nowhere/activity.sqlite", [this] { return now; });
    EXPECT_FALSE(missing.compute());
}

TEST(Duration, ShortTexts)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0s"}, {59'999, "59s"}, {60'000, "1m"}, {3'599'999, "59m"}, {3'600'000, "1h00m"}, {7'500'000, "2h05m"}, {-5, "0s"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(core::formatDuration(ms), text) << ms;
}

} // namespace
} // namespace tessellon::widgets

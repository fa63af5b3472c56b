// SPDX-License-Identifier: MIT
#include "TessellonMCP/ExploreTools.h"
#include "TessellonMCP/LocalDays.h"
#include "TessellonMCP/WidgetCatalogue.h"

#include "Platform/Defaults.h"
#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"
#include "IslandSpec/Suggestions.h"
#include "TessellonCore/ActivityQueries.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Timeline.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tessellon;
using core::Event;
using core::JSONValue;
using mcp::LocalDays::parseDay;
using tessellon::testing::localTime;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::TimeZoneScope;

namespace {

TEST(LocalDays, ReadsDaysAndClockTimesInTheLocalZone)
{
    TimeZoneScope zone("Europe/Berlin");
    EXPECT_EQ(parseDay("2026-03-14"), localTime(2026, 3, 14));
    for (const char* bad : {"2026-13-01", "2026-02-30", "March 3", "", "2026-03-14x", "14.03.2026"})
        EXPECT_FALSE(parseDay(bad)) << bad;

    const std::int64_t day = localTime(2026, 3, 14);
    struct Case {
        const char* text;
        std::optional<std::int64_t> moment;
    };
    const Case cases[] = {
        {"9:30", localTime(2026, 3, 14, 9, 30)},
        {"10:00", localTime(2026, 3, 14, 10, 0)},
        {":09::30:", localTime(2026, 3, 14, 9, 30)},
        {"9:x:30", localTime(2026, 3, 14, 9, 30)},
        {"9:30:00", std::nullopt},
        {"9", std::nullopt},
        {"24:00", std::nullopt},
        {"9:60", std::nullopt},
        {"nine:thirty", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mcp::LocalDays::time(c.text, day), c.moment) << c.text;

    // The clocks jump from 2:00 to 3:00 and back from 3:00 to 2:00.
    EXPECT_EQ(mcp::LocalDays::time("2:30", localTime(2026, 3, 29)), localTime(2026, 3, 29, 3, 0));
    EXPECT_EQ(mcp::LocalDays::time("2:30", localTime(2026, 10, 25)), localTime(2026, 10, 25, 0, 30) + 2 * 3600'000);
    EXPECT_EQ(mcp::LocalDays::nextDay(localTime(2026, 10, 25)), localTime(2026, 10, 26));
}

class ExploreToolsTest : public ::testing::Test {
protected:
    ExploreToolsTest()
        : m_defaults(QString::fromStdString((m_temp / "settings.json").string()))
        , m_catalogue(&m_defaults, m_temp / "widgets")
        , m_context{m_catalogue, m_temp / "tessellon.sqlite", m_temp / "suggestions"}
    {
    }

    void store(std::vector<Event> events)
    {
        core::EventStore(m_context.database).append(events);
    }

    static Event event(std::int64_t ts, Event::Kind kind, std::string window, Event::Payload payload = {})
    {
        Event e;
        e.ts = ts;
        e.mono = 1;
        e.bootID = "boot";
        e.kind = std::move(kind);
        e.appBundle = "org.gnome.Terminal";
        e.window = std::move(window);
        e.payload = std::move(payload);
        return e;
    }

    agents::MCPToolResult run(const std::string& name, JSONValue arguments = JSONValue::object({}))
    {
        return mcp::runExploreTool(name, arguments, m_context);
    }

    TimeZoneScope m_zone{"Europe/Berlin"};
    TemporaryFolder m_temp;
    platform::Defaults m_defaults;
    mcp::WidgetCatalogue m_catalogue;
    mcp::ExploreContext m_context;
};

TEST_F(ExploreToolsTest, ActivityToolsNeedADatabase)
{
    for (const char* tool : {"activity_days", "timeline", "search_activity", "activity_detail"})
        EXPECT_EQ(run(tool), agents::MCPToolResult::text("No activity recorded yet.", true)) << tool;
    EXPECT_FALSE(fs::exists(m_context.database)) << "asking must not make a database";
}

TEST_F(ExploreToolsTest, ActivityDaysCountsEachDay)
{
    core::EventStore(m_context.database);
    EXPECT_EQ(run("activity_days"), agents::MCPToolResult::text("No activity recorded yet."));
    store({event(localTime(2026, 3, 13, 23, 59), Event::Kind::appActivate, "a"),
        event(localTime(2026, 3, 14, 0, 1), Event::Kind::appActivate, "b"),
        event(localTime(2026, 3, 14, 9, 0), Event::Kind::windowTitle, "c")});
    EXPECT_EQ(run("activity_days"), agents::MCPToolResult::text("2026-03-13  1 events\n2026-03-14  2 events"));
}

TEST_F(ExploreToolsTest, TimelineReadsItsDayAndHours)
{
    store({event(localTime(2026, 3, 14, 9, 0), Event::Kind::appActivate, "vim"),
        event(localTime(2026, 3, 14, 13, 0), Event::Kind::appActivate, "make")});
    const std::int64_t day = localTime(2026, 3, 14);
    core::EventStore reader(m_context.database);
    struct Case {
        JSONValue arguments;
        std::optional<core::HourRange> hours;
    };
    const Case cases[] = {
        {JSONValue::object({{"day", "2026-03-14"}}), std::nullopt},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", 9}}), core::HourRange{9, 24}},
        {JSONValue::object({{"day", "2026-03-14"}, {"to_hour", 12}}), core::HourRange{0, 12}},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", 14}, {"to_hour", 10}}), core::HourRange{14, 15}},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", -3}, {"to_hour", 2}}), core::HourRange{0, 2}},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", 7.8}}), core::HourRange{7, 24}},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", nullptr}}), std::nullopt},
        {JSONValue::object({{"day", "2026-03-14"}, {"from_hour", 30}}), core::HourRange{24, 24}},
    };
    for (const auto& c : cases) {
        const auto result = run("timeline", c.arguments);
        EXPECT_FALSE(result.isError) << *c.arguments.write();
        EXPECT_EQ(result, agents::MCPToolResult::text(core::renderTimeline(reader, day, c.hours))) << *c.arguments.write();
    }
    for (const JSONValue& bad : {JSONValue::object({{"day", "2026-13-14"}}), JSONValue::object({{"day", 20260314}}),
             JSONValue::object({})})
        EXPECT_EQ(run("timeline", bad), agents::MCPToolResult::text("day should be YYYY-MM-DD.", true)) << *bad.write();
}

TEST_F(ExploreToolsTest, RefusesOptionsOfTheWrongType)
{
    store({event(localTime(2026, 3, 14, 9, 0), Event::Kind::appActivate, "vim")});
    struct Case {
        const char* tool;
        JSONValue arguments;
        const char* text;
    };
    const Case cases[] = {
        {"timeline", JSONValue::object({{"day", "2026-03-14"}, {"from_hour", "nine"}}), "from_hour should be a number."},
        {"timeline", JSONValue::object({{"day", "2026-03-14"}, {"to_hour", true}}), "to_hour should be a number."},
        {"search_activity", JSONValue::object({{"query", "vim"}, {"from_day", 20260314}}), "from_day should be a string."},
        {"suggest_widget", JSONValue::object({{"name", "n"}, {"saves", 42}}), "saves should be a string."},
        {"suggest_widget", JSONValue::object({{"name", "n"}, {"compact", "small"}}), "compact should be an object."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.tool, c.arguments), agents::MCPToolResult::text(c.text, true)) << c.tool << " " << *c.arguments.write();
}

TEST_F(ExploreToolsTest, ReadsTheDatabaseWithoutChangingIt)
{
    // An empty file is an activity log without activity; a reader must neither give it a schema nor
    // fail on it.
    m_temp.write("tessellon.sqlite", "");
    EXPECT_EQ(run("activity_days"), agents::MCPToolResult::text("No activity recorded yet."));
    const std::pair<const char*, JSONValue> reads[] = {
        {"timeline", JSONValue::object({{"day", "2026-03-14"}})},
        {"search_activity", JSONValue::object({{"query", "x"}})},
        {"activity_detail", JSONValue::object({{"day", "2026-03-14"}, {"from", "09:00"}, {"to", "10:00"}})},
    };
    for (const auto& [tool, arguments] : reads) {
        const auto result = run(tool, arguments);
        ASSERT_EQ(result.content.size(), 1u);
        EXPECT_FALSE(result.isError) << tool << ": " << result.content[0].text;
    }
    EXPECT_EQ(fs::file_size(m_context.database), 0u);
    EXPECT_FALSE(fs::exists(m_context.database.string() + "-wal"));
}

TEST_F(ExploreToolsTest, SearchIncludesTheWholeLastDay)
{
    store({event(localTime(2026, 3, 13, 10, 0), Event::Kind::windowTitle, "Invoice 1"),
        event(localTime(2026, 3, 14, 23, 59, 59), Event::Kind::windowTitle, "Invoice 2"),
        event(localTime(2026, 3, 15, 0, 0), Event::Kind::windowTitle, "Invoice 3")});
    core::EventStore reader(m_context.database);
    const auto expect = [&](JSONValue arguments, std::int64_t from, std::int64_t to) {
        EXPECT_EQ(run("search_activity", arguments), agents::MCPToolResult::text(core::searchActivity(reader, "invoice", from, to, 60)))
            << *arguments.write();
    };
    constexpr auto earliest = std::numeric_limits<std::int64_t>::min();
    constexpr auto latest = std::numeric_limits<std::int64_t>::max();
    expect(JSONValue::object({{"query", "invoice"}, {"to_day", "2026-03-14"}}), earliest, localTime(2026, 3, 15));
    expect(JSONValue::object({{"query", "invoice"}, {"from_day", "2026-03-14"}}), localTime(2026, 3, 14), latest);
    expect(JSONValue::object({{"query", "invoice"}, {"from_day", "March 14"}}), earliest, latest);
    const auto shown = run("search_activity", JSONValue::object({{"query", "invoice"}, {"to_day", "2026-03-14"}}));
    EXPECT_NE(shown.content.front().text.find("Invoice 2"), std::string::npos);
    EXPECT_EQ(shown.content.front().text.find("Invoice 3"), std::string::npos);
    for (const JSONValue& bad : {JSONValue::object({}), JSONValue::object({{"query", ""}}), JSONValue::object({{"query", 3}})})
        EXPECT_EQ(run("search_activity", bad), agents::MCPToolResult::text("search_activity needs a query.", true));
}

TEST_F(ExploreToolsTest, DetailReadsClockTimesOnTheDay)
{
    store({event(localTime(2026, 3, 14, 9, 45), Event::Kind::windowTitle, "notes")});
    core::EventStore reader(m_context.database);
    EXPECT_EQ(run("activity_detail", JSONValue::object({{"day", "2026-03-14"}, {"from", "9:30"}, {"to", "10:00"}})),
        agents::MCPToolResult::text(core::activityDetail(reader, localTime(2026, 3, 14, 9, 30), localTime(2026, 3, 14, 10, 0), 300)));
    const auto usage = agents::MCPToolResult::text("activity_detail needs day as YYYY-MM-DD, and from and to as HH:mm.", true);
    for (const JSONValue& bad : {
             JSONValue::object({{"day", "2026-03-14"}, {"from", "9:30:00"}, {"to", "10:00"}}),
             JSONValue::object({{"day", "2026-03-14"}, {"from", "9:30"}}),
             JSONValue::object({{"day", "14/03/2026"}, {"from", "9:30"}, {"to", "10:00"}}),
             JSONValue::object({{"day", "2026-03-14"}, {"from", 930}, {"to", "10:00"}}),
         })
        EXPECT_EQ(run("activity_detail", bad), usage) << *bad.write();
}

TEST_F(ExploreToolsTest, SuggestWidgetStoresIdeasOnlyForARealRun)
{
    const spec::Suggestions suggestions(m_context.suggestions);
    EXPECT_EQ(run("past_suggestions"), agents::MCPToolResult::text("Nothing suggested before."));
    const std::string runID = suggestions.startRun("look for ideas", localTime(2026, 3, 14, 9));
    const auto idea = JSONValue::object({{"name", "Invoice to Mail"}, {"saw", "You copy invoice numbers."},
        {"evidence", JSONValue::array({"2026-03-14 09:12", 3})}, {"trigger", "When Mail is in front"},
        {"does", "Shows the number."}, {"compact", JSONValue::object({{"trailing", JSONValue::object({{"text", "INV-2041"}})}})}});
    const auto onlyInRun = agents::MCPToolResult::text("suggest_widget only works in a run started from Tessellon.", true);

    ::unsetenv("TESSELLON_RUN");
    EXPECT_EQ(run("suggest_widget", JSONValue::object({})), onlyInRun) << "the run is checked before the fields";
    for (const char* notARun : {"../outside", "2026-03-14-090000-x", "2026-01-01-000000"}) {
        ::setenv("TESSELLON_RUN", notARun, 1);
        EXPECT_EQ(run("suggest_widget", idea), onlyInRun) << notARun;
    }
    EXPECT_TRUE(suggestions.runs().front().ideas.empty());

    ::setenv("TESSELLON_RUN", runID.c_str(), 1);
    struct Case {
        JSONValue arguments;
        const char* text;
    };
    const Case refused[] = {
        {JSONValue::object({{"name", "x"}, {"saw", "s"}, {"evidence", JSONValue::array({})}, {"does", "d"}}),
            "suggest_widget needs name, saw, evidence, trigger and does."},
        {JSONValue::object({{"name", "x"}, {"saw", "s"}, {"trigger", "t"}, {"does", "d"}, {"evidence", "2026-03-14 09:12"}}),
            "evidence should be a list of times."},
    };
    for (const auto& c : refused)
        EXPECT_EQ(run("suggest_widget", c.arguments), agents::MCPToolResult::text(c.text, true)) << *c.arguments.write();
    auto badSketch = idea;
    badSketch.object()->insert_or_assign("compact", JSONValue::object({{"leading", JSONValue::object({{"nonsense", 1}})}}));
    const auto sketch = run("suggest_widget", badSketch);
    EXPECT_TRUE(sketch.isError);
    EXPECT_EQ(sketch.content.front().text.rfind("compact: ", 0), 0u) << sketch.content.front().text;

    EXPECT_EQ(run("suggest_widget", idea), agents::MCPToolResult::text("Suggested Invoice to Mail."));
    const auto stored = suggestions.runs().front().ideas;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].evidence, std::vector<std::string>{"2026-03-14 09:12"});
    EXPECT_NE(run("past_suggestions").content.front().text.find("Invoice to Mail"), std::string::npos);
}

TEST_F(ExploreToolsTest, ListWidgetsDescribesTheInstalledOnes)
{
    // An empty shipped root, so that only the user's folder counts.
    fs::create_directories(m_temp / "shipped");
    m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "shipped").string()));
    EXPECT_EQ(run("list_widgets"), agents::MCPToolResult::text("No widgets installed."));
    m_temp.write("widgets/tea/widget.json",
        R"({"id": "tea", "name": "Tea Timer", "initial": "a", "states": {"a": {"compact": {"leading": {"symbol": "cup"}}}}})");
    const auto listed = run("list_widgets");
    EXPECT_FALSE(listed.isError);
    EXPECT_NE(listed.content.front().text.find("Tea Timer"), std::string::npos);
}

TEST_F(ExploreToolsTest, WidgetDocsGivesTheGuide)
{
    m_temp.write("dev/GUIDE.md", "# Widgets\n");
    m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "dev").string()));
    EXPECT_EQ(run("widget_docs"), agents::MCPToolResult::text("# Widgets\n"));
    fs::remove(m_temp / "dev" / "GUIDE.md");
    EXPECT_EQ(run("widget_docs"), agents::MCPToolResult::text("widget guide not found", true));
}

} // namespace

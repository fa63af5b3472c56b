// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/Watch.h"

#include <unordered_set>

using namespace tessellon::spec;
using tessellon::testing::json;
using Event = Watch::Event;

namespace {

struct WatchCase {
    const char* name;
    const char* watch;
    std::variant<Watch, std::string> expected; // the watch read, or the failure's text
};

class WatchRead : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchRead, ReadsTheKindOrFailsAtItsPath)
{
    const auto& c = GetParam();
    const auto document = json(R"({"watch": [{"as": "first", "calendar": "next"}, )" + std::string(c.watch) + "]}");
    try {
        const Reader reader(document);
        const auto watches = reader.required("watch").list(Watch::read);
        ASSERT_TRUE(std::holds_alternative<Watch>(c.expected)) << "read, expected " << std::get<std::string>(c.expected);
        EXPECT_EQ(watches.at(1), std::get<Watch>(c.expected));
    } catch (const ReadFailure& failure) {
        ASSERT_TRUE(std::holds_alternative<std::string>(c.expected)) << SpecError(failure).description();
        EXPECT_EQ(SpecError(failure).description(), std::get<std::string>(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Watch, WatchRead,
    ::testing::Values(WatchCase{"ScriptDefaultsToAMinute", R"({"as": "s", "script": "poll.sh"})",
                          Watch{Watch::Script{"poll.sh", 60.0, {}, "s"}}},
        WatchCase{"ScriptOnEventsOnly", R"({"as": "s", "script": "poll.sh", "on": ["clipboard"]})",
            Watch{Watch::Script{"poll.sh", std::nullopt, {{Event::Kind::clipboard, ""}}, "s"}}},
        WatchCase{"EmptyOnGetsAMinute", R"({"as": "s", "script": "poll.sh", "on": []})",
            Watch{Watch::Script{"poll.sh", 60.0, {}, "s"}}},
        WatchCase{"EventsInOrder", R"({"as": "s", "script": "p.sh", "every": 5, "on": ["app", "file:~/notes.txt"]})",
            Watch{Watch::Script{"p.sh", 5.0, {{Event::Kind::app, ""}, {Event::Kind::file, "~/notes.txt"}}, "s"}}},
        WatchCase{"FileWithoutPath", R"({"as": "s", "script": "p.sh", "on": ["file:"]})",
            "watch[1].on: unknown event: file: (clipboard, app or file:<path>)"},
        WatchCase{"CapitalFile", R"({"as": "s", "script": "p.sh", "on": ["File:/x"]})",
            "watch[1].on: unknown event: File:/x (clipboard, app or file:<path>)"},
        WatchCase{"UnknownEvent", R"({"as": "s", "script": "p.sh", "on": ["app", "timer"]})",
            "watch[1].on: unknown event: timer (clipboard, app or file:<path>)"},
        WatchCase{"Notification", R"({"as": "n", "notification": "com.x.changed", "enrich": "e.sh", "script": "ignored.sh"})",
            Watch{Watch::Notification{"com.x.changed", "n", "e.sh", std::nullopt}}},
        WatchCase{"NullNotificationIsAbsent", R"({"as": "s", "notification": null, "script": "p.sh", "every": 2})",
            Watch{Watch::Script{"p.sh", 2.0, {}, "s"}}},
        WatchCase{"Calendar", R"({"as": "meeting", "calendar": "next"})", Watch{Watch::Calendar{"meeting"}}},
        WatchCase{"UnknownCalendar", R"({"as": "m", "calendar": "today"})", "watch[1].calendar: unknown calendar watch: today (next)"},
        WatchCase{"OnlyAs", R"({"as": "x"})", "watch[1]: unknown watch: (empty)"},
        WatchCase{"NoKindKey", R"({"as": "x", "every": 5})", "watch[1]: unknown watch: every"},
        WatchCase{"NoAs", R"({"script": "p.sh"})", "watch[1].as: missing"},
        WatchCase{"AsOfWrongType", R"({"as": 1, "script": "p.sh"})", "watch[1].as: expected a string, found a number"},
        WatchCase{"EveryZero", R"({"as": "s", "script": "p.sh", "every": 0})",
            "watch[1].every: every should be a positive number of seconds"},
        WatchCase{"EveryNegative", R"({"as": "s", "script": "p.sh", "every": -1})",
            "watch[1].every: every should be a positive number of seconds"},
        WatchCase{"EveryAsText", R"({"as": "s", "script": "p.sh", "every": "5"})",
            "watch[1].every: expected a number, found a string"},
        WatchCase{"ScriptOutside", R"({"as": "s", "script": "../../bin/x"})",
            "watch[1].script: script outside the widget folder: ../../bin/x"},
        WatchCase{"EnrichOutside", R"({"as": "n", "notification": "x", "enrich": "/usr/bin/env"})",
            "watch[1].enrich: script outside the widget folder: /usr/bin/env"},
        WatchCase{"RefreshOutside", R"({"as": "n", "notification": "x", "refresh": "a/../.."})",
            "watch[1].refresh: script outside the widget folder: a/../.."}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Watch, FieldAndHashAgreeWithEquality)
{
    const Watch script{Watch::Script{"p.sh", 5.0, {{Event::Kind::file, "/a"}}, "s"}};
    EXPECT_EQ(script.field(), "s");
    EXPECT_TRUE(script.isScript());
    EXPECT_EQ(Watch{Watch::Calendar{"m"}}.field(), "m");

    std::unordered_set<Watch> watches{script, Watch{Watch::Script{"p.sh", 5.0, {{Event::Kind::file, "/a"}}, "s"}},
        Watch{Watch::Script{"p.sh", 5.0, {{Event::Kind::file, "/b"}}, "s"}}, Watch{Watch::Calendar{"s"}}};
    EXPECT_EQ(watches.size(), 3u);
}

} // namespace

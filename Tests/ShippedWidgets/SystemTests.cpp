// SPDX-License-Identifier: MIT
// The launcher, welcome and update widgets as the application opens them.
#include "ShippedFixture.h"

#include "IslandSpec/WidgetSearch.h"

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;
using ::testing::Contains;
using ::testing::Not;

TEST_F(ShippedFixture, TheUpdateWidgetOffersTheReadyReleaseAndGreetsAfterInstalling)
{
    start({});
    const struct {
        std::string state;
        WidgetRuntime::Values data;
        std::vector<std::string> lines;
        std::string button;
        std::string address;
    } cases[] = {
        {"ready", {{"version", JSONValue("1.4.0")}, {"highlight", JSONValue("Widgets can copy pictures.")}},
            {"trailing text 1.4.0", "text Tessellon 1.4.0 is ready", "text Widgets can copy pictures."}, "Install & Restart",
            "tessellon://update/install"},
        {"ready", {{"version", JSONValue("1.4.0")}},
            {"text Tessellon 1.4.0 is ready", "text Install now, or it installs when you quit."}, "Later", "tessellon://update/later"},
        {"updated", {{"version", JSONValue("1.4.0")}, {"highlight", JSONValue("Faster search.")}},
            {"trailing text 1.4.0", "text Now on Tessellon 1.4.0", "text Faster search."}, "What's new", "tessellon://updates"},
    };
    for (const auto& c : cases) {
        opened.clear();
        WidgetRuntime::Opening how;
        how.state = c.state;
        how.data = c.data;
        ASSERT_TRUE(runtime->open("update", how)) << c.state;
        EXPECT_EQ(shown(), "update." + c.state);
        for (const auto& line : c.lines)
            EXPECT_THAT(drawn(), Contains(line)) << c.state;
        ASSERT_TRUE(click(c.button)) << c.button;
        EXPECT_TRUE(waitFor([&] { return !opened.empty(); })) << c.button;
        EXPECT_EQ(opened, std::vector<std::string>{c.address});
        runtime->dismiss("test");
    }
}

TEST_F(ShippedFixture, WelcomeOpensWithItsCardAndLeadsToTheLauncher)
{
    start({});
    ASSERT_TRUE(runtime->open("welcome"));
    EXPECT_EQ(shown(), "welcome.hello");
    ASSERT_TRUE(model.content());
    EXPECT_TRUE(model.content()->hasCard());
    EXPECT_THAT(drawn(), Contains("header Tessellon is ready"));
    ASSERT_TRUE(click("Show me around"));
    ASSERT_TRUE(waitFor([&] { return shown() == "welcome.tour"; }));
    ASSERT_TRUE(click("Open the launcher"));
    ASSERT_TRUE(waitFor([&] { return shown() == "ai.search"; }));
    EXPECT_TRUE(model.content()->wantsKeyboard());
}

TEST_F(ShippedFixture, TheLauncherSearchesWidgetsAndAsksTheAgent)
{
    start({"ai", "timer", "now-playing"});
    ASSERT_TRUE(runtime->open("ai"));
    EXPECT_THAT(drawn(), Contains("input Search widgets and apps, or ask your agent (search)"));
    runtime->dismiss("test");
    context["agent_name"] = JSONValue("Claude Code");
    ASSERT_TRUE(runtime->open("ai"));
    EXPECT_THAT(drawn(), Contains("input Search widgets and apps, or ask Claude Code (search)"));

    // The launcher's ranking over the shipped widgets: a command typed with its value is found
    // ready to run, and everyday words find the player's controls.
    std::vector<spec::WidgetSpec> specs;
    for (const auto& [id, loaded] : runtime->widgets())
        if (id != "ai")
            specs.push_back(loaded.spec);
    const auto matches = spec::searchWidgets("timer 5m", specs, {}, 6);
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches[0].widget, "timer");
    EXPECT_EQ(matches[0].command, std::optional<std::string>("start"));
    EXPECT_EQ(matches[0].values, (std::map<std::string, std::string>{{"length", "5m"}}));
    const auto next = spec::searchWidgets("next song", specs, {}, 6);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].widget, "now-playing");
    EXPECT_EQ(next[0].command, std::optional<std::string>("next"));
    const auto note = spec::searchWidgets("note for this app use ctrl+l", specs, {}, 6);
    ASSERT_FALSE(note.empty());
    EXPECT_EQ(note[0].command, std::optional<std::string>("add"));

    // Without a coding agent the question fails and says so.
    ASSERT_TRUE(submit("Why does the build fail?"));
    ASSERT_TRUE(waitFor([&] { return shown() == "ai.failed"; }));
    EXPECT_THAT(drawn(), Contains("header Why does the build fail?"));
    EXPECT_THAT(drawn(), Contains(Not(::testing::IsEmpty())));
    ASSERT_TRUE(click("Agent settings"));
    EXPECT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"tessellon://agent"});
}

} // namespace
} // namespace tessellon::widgets::testing

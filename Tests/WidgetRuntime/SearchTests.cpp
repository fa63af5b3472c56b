// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"
#include "Support/IslandHostsStub.h"

#include <qcoro/qcorotask.h>

#include <mutex>

namespace tessellon::widgets::testing {
namespace {

using namespace std::chrono_literals;

class SearchFixture : public RuntimeFixture {
protected:
    SearchFixture()
    {
        widget("ai", R"({"id": "ai", "name": "Launcher", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "ai"}}}},
            "commands": {"note": {"description": "Keep a note", "do": [{"set": {"noted": "yes"}}]}}})");
        widget("timer", R"({"id": "timer", "name": "Timer", "icon": "icon.png", "initial": "main",
            "states": {"main": {"compact": {"leading": {"text": "{{ input.minutes | - }}"}}}},
            "commands": {"start": {"phrase": "timer {minutes}", "inputs": {"minutes": {"type": "number"}}, "do": [{"set": {"started": "yes"}}]}}})");
        widget("broken", R"({"id": "broken", "name": "Broken", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "b"}}}},
            "commands": {"explode": {"do": [{"run": "fail.sh"}]}}})");
        root.write("broken/fail.sh", "echo 'no luck' >&2\nexit 3\n");
        widget("off", R"({"id": "off", "name": "Timer off", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})");
        host.isEnabled = [](const std::string& id) { return id != "off"; };
        // Listed on a worker thread after the first time.
        services->applications = [this] {
            const std::lock_guard lock(appsLock);
            ++listings;
            return apps;
        };
        services->launch = [this](const std::string& app) {
            launched.push_back(app);
            return true;
        };
        appHost = std::make_unique<tessellon::testing::IslandHostsStub>(model, tessellon::testing::IslandHostsStub::Roles{false, false, true});
        appHost->openApp = [this] { ++mainWindows; };
        load();
        runtime->open("ai");
    }
    std::vector<std::string> titles(const std::vector<spec::WidgetMatch>& matches)
    {
        std::vector<std::string> out;
        for (const auto& match : matches)
            out.push_back(match.title);
        return out;
    }
    std::mutex appsLock;
    int listings = 0;
    std::vector<spec::AppEntry> apps{{"Terminal Timer", "org.example.TimerApp"}, {"Old copy", WidgetRuntime::selfApp}};
    int mainWindows = 0;
    std::unique_ptr<tessellon::testing::IslandHostsStub> appHost;
    std::vector<std::string> launched;
};

TEST_F(SearchFixture, MatchesLeaveOutTheHostAndSwitchedOffWidgetsAndCarryAbsolutePictures)
{
    EXPECT_TRUE(model.searchWidgets(QStringLiteral(" \n")).empty());
    EXPECT_EQ(listings, 0) << "an empty field lists no applications";
    const auto matches = model.searchWidgets(QStringLiteral("timer"));
    for (const auto& match : matches) {
        EXPECT_NE(match.widget, "ai");
        EXPECT_NE(match.widget, "off");
    }
    const auto widgetMatch = std::find_if(matches.begin(), matches.end(), [](const auto& m) { return m.widget == "timer" && !m.command; });
    ASSERT_NE(widgetMatch, matches.end());
    EXPECT_EQ(widgetMatch->image, (root / "timer/icon.png").string());
    EXPECT_TRUE(std::any_of(matches.begin(), matches.end(), [](const auto& m) { return m.app == "org.example.TimerApp"; }));

    model.searchWidgets(QStringLiteral("tim"));
    EXPECT_EQ(listings, 1) << "the application list is kept for a minute";

    // A minute on, the next search starts a listing on a worker and still answers from the list
    // it has; the search after the listing sees what was installed meanwhile.
    {
        const std::lock_guard lock(appsLock);
        apps.push_back({"Timer Deluxe", "org.example.Deluxe"});
    }
    scheduler->advance(61s);
    const auto stale = model.searchWidgets(QStringLiteral("deluxe"));
    EXPECT_TRUE(stale.empty());
    settle([&] {
        const std::lock_guard lock(appsLock);
        return listings == 2;
    });
    settle([&] { return !model.searchWidgets(QStringLiteral("deluxe")).empty(); });
    const auto fresh = model.searchWidgets(QStringLiteral("deluxe"));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh.front().app, "org.example.Deluxe");
    model.searchWidgets(QStringLiteral("ti"));
    EXPECT_EQ(listings, 2) << "one listing a minute";
    const auto self = model.searchWidgets(QStringLiteral("tessellon"));
    EXPECT_EQ(std::count_if(self.begin(), self.end(), [](const auto& m) { return m.app == WidgetRuntime::selfApp; }), 1)
        << "the application itself is listed once, under its own name";
}

TEST_F(SearchFixture, PickingApplicationsWidgetsAndCommands)
{
    spec::WidgetMatch app;
    app.app = "org.example.TimerApp";
    model.runWidgetMatch(app);
    EXPECT_EQ(launched, (std::vector<std::string>{"org.example.TimerApp"}));
    EXPECT_EQ(shown(), "") << "the launcher's task ended";

    runtime->open("ai");
    spec::WidgetMatch self;
    self.app = WidgetRuntime::selfApp;
    model.runWidgetMatch(self);
    EXPECT_EQ(mainWindows, 1);
    EXPECT_EQ(launched.size(), 1u);

    runtime->open("ai");
    spec::WidgetMatch missing;
    missing.widget = "timer";
    missing.command = "start";
    const auto problem = model.checkWidgetMatch(missing);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isEmpty());
    model.runWidgetMatch(missing);
    settle();
    EXPECT_EQ(shown(), "ai.main") << "a refused command runs nothing";

    auto typed = missing;
    typed.values = {{"minutes", "5"}};
    EXPECT_FALSE(model.checkWidgetMatch(typed));
    model.runWidgetMatch(typed);
    settle([&] { return shown() == "timer.main" && dataText("started") == "yes" && runtime->paused().empty(); });
    EXPECT_EQ(dataText("started"), "yes");
    EXPECT_TRUE(pausedIDs().empty()) << "the launcher's task ends after another widget's command";

    // A command of another widget that fails still ends the launcher's task.
    runtime->hide();
    runtime->open("ai");
    spec::WidgetMatch failing;
    failing.widget = "broken";
    failing.command = "explode";
    model.runWidgetMatch(failing);
    const auto ranScript = [&] {
        const auto all = events();
        return std::any_of(all.begin(), all.end(), [](const std::string& line) { return line.rfind("ran:broken", 0) == 0; });
    };
    settle([&] { return ranScript() && runtime->paused().empty(); });
    EXPECT_TRUE(ranScript());
    EXPECT_EQ(shown(), "broken.main");
    EXPECT_TRUE(pausedIDs().empty()) << "the launcher's task ends after a failed command too";

    runtime->hide();
    runtime->open("ai");
    spec::WidgetMatch own;
    own.widget = "ai";
    own.command = "note";
    model.runWidgetMatch(own);
    settle([&] { return dataText("noted") == "yes"; });
    EXPECT_EQ(shown(), "ai.main") << "the launcher's own command leaves it alone";
    EXPECT_EQ(events().back().rfind("command:ai", 0), 0u);
}

} // namespace
} // namespace tessellon::widgets::testing

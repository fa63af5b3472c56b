// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetCheck.h"

#include "ReadSupport.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using tessellon::spec::checkWidget;
using tessellon::testing::loadFailure;
using tessellon::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

class WidgetCheckTest : public ::testing::Test {
protected:
    TemporaryFolder temp;
    fs::path folder = temp / "widget";

    void widget(const std::string& json) { temp.write("widget/widget.json", json); }
    void script(const std::string& name) { temp.write("widget/" + name, "#!/bin/sh\n"); }

    std::string problem(const std::string& json) { return "widget.json has a problem: " + loadFailure(json).value_or("?"); }
};

TEST_F(WidgetCheckTest, WithoutAReadableWidgetFile)
{
    const std::string expected = "no widget.json in " + folder.string();
    const auto missing = checkWidget(folder);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.report, expected);

    fs::create_directories(folder / "widget.json");
    EXPECT_EQ(checkWidget(folder).report, expected);
}

TEST_F(WidgetCheckTest, ReportsTheReadersProblem)
{
    for (const std::string& json : {std::string("{\"id\": "), std::string(R"({"id": "w", "initial": "s"})"),
             std::string(R"({"id": "w", "initial": "s", "states": {"s": {"keys": [{"key": "cmd+k", "do": [{"go": "t"}]}]}}})"),
             std::string(R"({"id": "w", "initial": "s", "states": {"s": {"on_enter": [{"run": "../up.sh"}]}}})")}) {
        widget(json);
        const auto check = checkWidget(folder);
        EXPECT_FALSE(check.ok) << json;
        EXPECT_EQ(check.report, problem(json));
    }
    widget(R"({"id": "w", "initial": "s"})");
    EXPECT_EQ(checkWidget(folder).report, "widget.json has a problem: states: missing");
}

TEST_F(WidgetCheckTest, ReportsTheFirstMissingScriptInActionOrder)
{
    // State a comes before state b, and states before commands.
    widget(R"({"id": "w", "initial": "a", "commands": {"c": {"do": [{"run": "c.sh"}]}}, "states": {
        "b": {"keys": [{"key": "k", "do": [{"run": "b.sh"}]}]},
        "a": {"on_enter": [{"copy": "x"}, {"run": "scripts/a.sh"}]}}})");
    EXPECT_EQ(checkWidget(folder).report,
        "widget.json has a problem: states.a.on_enter[1]: no script scripts/a.sh in the folder");
    script("scripts/a.sh");
    EXPECT_EQ(checkWidget(folder).report, "widget.json has a problem: states.b.keys[0].do[0]: no script b.sh in the folder");
    script("b.sh");
    EXPECT_EQ(checkWidget(folder).report, "widget.json has a problem: commands.c.do[0]: no script c.sh in the folder");
    script("c.sh");
    EXPECT_TRUE(checkWidget(folder).ok);
}

TEST_F(WidgetCheckTest, RefusesScriptLinkLeadingOutOfTheFolder)
{
    widget(R"({"id": "w", "initial": "s", "states": {"s": {"on_enter": [{"run": "go.sh"}]}}})");
    temp.write("elsewhere.sh", "#!/bin/sh\n");
    fs::create_symlink("../elsewhere.sh", folder / "go.sh");
    const auto outside = checkWidget(folder);
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.report, "widget.json has a problem: states.s.on_enter[0]: script outside the widget folder: go.sh");

    fs::remove(folder / "go.sh");
    script("real.sh");
    fs::create_symlink("real.sh", folder / "go.sh");
    EXPECT_TRUE(checkWidget(folder).ok);

    fs::remove(folder / "go.sh");
    fs::create_symlink("missing.sh", folder / "go.sh");
    EXPECT_EQ(checkWidget(folder).report, "widget.json has a problem: states.s.on_enter[0]: no script go.sh in the folder");
}

TEST_F(WidgetCheckTest, SaysWhatLoaded)
{
    widget(R"({"id": "timer", "name": "Timer", "initial": "running",
        "states": {"running": {"on_enter": [{"run": "tick.sh"}]}, "done": {}, "Alarm": {}}})");
    script("tick.sh");
    const auto check = checkWidget(folder);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.report, "widget.json is valid: \"timer\" (Timer), states Alarm, done, running.");

    widget(R"({"id": "w", "initial": "s", "states": {"s": {}}})");
    EXPECT_EQ(checkWidget(folder).report, "widget.json is valid: \"w\", states s.");
}

} // namespace

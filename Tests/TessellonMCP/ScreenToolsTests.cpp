// SPDX-License-Identifier: MIT
// The screen tools' layer: how arguments become calls of the screen and answers become results.
#include "TessellonMCP/ScreenTools.h"

#include "Platform/SettingsFile.h"
#include "Support/TemporaryFolder.h"
#include "TessellonCore/JSONValue.h"
#include "TessellonCore/PrivateApps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using tessellon::agents::MCPContent;
using tessellon::agents::MCPToolResult;
using tessellon::core::JSONValue;
using namespace tessellon::mcp;

namespace {

// Records what the tools ask of it; refuses with `refusal` when one is set.
class RecordingScreen final : public ScreenActions {
public:
    ScreenPicture picture{"PNG", 100.9, -1440.5, 400, 300, "Editor"};
    std::optional<std::string> refusal;
    std::vector<std::string> calls;

    ScreenPicture screenshot(bool wholeScreen) override
    {
        record(wholeScreen ? "screenshot whole" : "screenshot window");
        return picture;
    }
    std::string outline(int maxElements) override
    {
        record("outline " + std::to_string(maxElements));
        return "Editor — notes\ne1 window \"notes\"";
    }
    std::string click(const std::optional<std::string>& element, const std::optional<std::pair<double, double>>& at) override
    {
        std::string call = "click " + element.value_or("-");
        if (at)
            call += " at " + std::to_string(int(at->first)) + "," + std::to_string(int(at->second));
        record(call);
        return "clicked";
    }
    void type(const std::string& text) override { record("type " + text); }
    void press(const std::string& keys) override { record("press " + keys); }
    std::string open(const std::string& target) override
    {
        record("open " + target);
        return "opened " + target;
    }

private:
    void record(std::string call)
    {
        calls.push_back(std::move(call));
        if (refusal)
            throw std::runtime_error(*refusal);
    }
};

MCPToolResult run(RecordingScreen& screen, const std::string& name, const std::string& arguments)
{
    return runScreenTool(name, *JSONValue::parse(arguments), screen);
}

TEST(ScreenTools, ChatListsTheWidgetToolsThenTheSixScreenTools)
{
    std::vector<std::string> names;
    for (const auto& tool : screenTools())
        names.push_back(tool.name);
    EXPECT_EQ(names, (std::vector<std::string>{"list_widgets", "run_widget_command", "open_widget", "show_widget",
                         "create_widget", "widget_docs", "check_widget", "preview_widget", "screenshot", "read_screen",
                         "click", "type", "press_key", "open"}));
    EXPECT_TRUE(isScreenTool("press_key"));
    EXPECT_FALSE(isScreenTool("open_widget"));
}

TEST(ScreenTools, ArgumentsAreReadStrictlyByTheirJSONType)
{
    struct Case {
        const char* tool;
        const char* arguments;
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"screenshot", R"({})", "screenshot window", nullptr},
        {"screenshot", R"({"whole_screen": true})", "screenshot whole", nullptr},
        {"screenshot", R"({"whole_screen": "true"})", "screenshot window", nullptr},
        {"read_screen", R"({})", "outline 400", "Editor — notes\ne1 window \"notes\""},
        {"click", R"({"element": "e12"})", "click e12", "clicked"},
        {"click", R"({"x": 840, "y": 610})", "click - at 840,610", "clicked"},
        {"click", R"({"x": 840})", "click -", "clicked"},
        {"click", R"({"x": "840", "y": "610"})", "click -", "clicked"},
        {"click", R"({"element": 12, "x": 1, "y": 2})", "click - at 1,2", "clicked"},
        {"type", R"({"text": "héllo ✓"})", "type héllo ✓", "typed"},
        {"type", R"({})", "type ", "typed"},
        {"press_key", R"({"keys": "cmd+s"})", "press cmd+s", "pressed cmd+s"},
        {"open", R"({"target": "https://example.com"})", "open https://example.com", "opened https://example.com"},
        {"open", R"({"target": 5})", "open ", "opened "},
    };
    for (const Case& c : cases) {
        RecordingScreen screen;
        const auto result = run(screen, c.tool, c.arguments);
        EXPECT_EQ(screen.calls, std::vector<std::string>{c.call}) << c.tool << " " << c.arguments;
        EXPECT_FALSE(result.isError) << c.tool << " " << c.arguments;
        if (c.answer) {
            EXPECT_EQ(result, MCPToolResult::text(c.answer)) << c.tool << " " << c.arguments;
        }
    }
}

TEST(ScreenTools, ScreenshotIsThePictureThenItsCaption)
{
    RecordingScreen screen;
    const auto result = run(screen, "screenshot", "{}");
    ASSERT_EQ(result.content.size(), 2u);
    EXPECT_EQ(result.content[0], MCPContent::makeImage("PNG", "image/png"));
    EXPECT_EQ(result.content[1].text, "Editor: the picture shows x 100–500, y -1440–-1140 in screen points.");
}

TEST(ScreenTools, CaptionDropsFractionsTowardZero)
{
    EXPECT_EQ(pictureCaption({"", 0, 0, 1920, 1080, "Desktop"}), "Desktop: the picture shows x 0–1920, y 0–1080 in screen points.");
    EXPECT_EQ(pictureCaption({"", -0.5, 10.99, 100.2, 50.5, "A"}), "A: the picture shows x 0–99, y 10–61 in screen points.");
}

TEST(ScreenTools, RefusalsOfTheScreenLeaveUnchanged)
{
    for (const char* tool : {"screenshot", "read_screen", "click", "type", "press_key", "open"}) {
        RecordingScreen screen;
        screen.refusal = "Vault is private; Tessellon doesn't look at it";
        try {
            run(screen, tool, R"({"keys": "cmd+s", "text": "x", "target": "y", "element": "e1"})");
            ADD_FAILURE() << tool << " answered";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Vault is private; Tessellon doesn't look at it") << tool;
        }
    }
}

// The application falls back to its default private applications whenever the setting is not a
// usable list; the chat's screen must never see more than the application would.
TEST(ScreenTools, PrivacyFallsBackToTheApplicationsDefaultList)
{
    const auto& defaults = tessellon::core::PrivateApps::defaults();
    using Apps = std::vector<std::string>;
    struct Case {
        std::optional<std::string> file; // none: no settings file at all
        Apps apps;
        Apps sites;
    };
    const Case cases[] = {
        {std::nullopt, defaults, {}},
        {"", defaults, {}},
        {"{\"privateApps\": [\"signal-desktop\"", defaults, {}}, // does not parse
        {"[]", defaults, {}},
        {R"({"other": 1})", defaults, {}},
        {R"({"privateApps": ["signal-desktop", 1]})", defaults, {}},
        {R"({"privateApps": "signal-desktop"})", defaults, {}},
        {R"({"privateApps": null})", defaults, {}},
        {R"({"privateApps": [], "privateSites": ["bank.com"]})", {}, {"bank.com"}},
        {R"({"privateApps": ["Vault"], "privateSites": ["bank.com", 2]})", {"Vault"}, {}},
    };
    for (const auto& c : cases) {
        tessellon::testing::TemporaryFolder home;
        if (c.file)
            home.write("settings.json", *c.file);
        const ScreenPrivacy privacy = readScreenPrivacy(tessellon::platform::SettingsFile(home / "settings.json"));
        EXPECT_EQ(privacy.apps, c.apps) << c.file.value_or("(no file)");
        EXPECT_EQ(privacy.sites, c.sites) << c.file.value_or("(no file)");
    }
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "org.keepassxc.KeePassXC"), defaults.end());
}

} // namespace

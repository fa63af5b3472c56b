// SPDX-License-Identifier: MIT
// Every shipped widget as the agent's tool server checks it, and the library's manifest.
#include "Agents/KnownAgents.h"
#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "TessellonCore/JSONValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tessellon::core::JSONValue;
using tessellon::testing::runProcess;

namespace {

const fs::path shipped = SHIPPED_WIDGETS;

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> widgetFolders()
{
    std::vector<fs::path> folders;
    for (const char* group : {"system", "library"})
        for (const auto& entry : fs::directory_iterator(shipped / group))
            if (entry.is_directory())
                folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

TEST(ShippedWidgets, EveryFolderPassesCheckWidgetUnderItsOwnID)
{
    tessellon::testing::TemporaryFolder home;
    const auto folders = widgetFolders();
    ASSERT_GE(folders.size(), 10u);
    for (const auto& folder : folders) {
        const auto request = JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", "check_widget"},
                           {"arguments", JSONValue::object({{"folder", folder.string()}})}})}});
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--widgets"}, *request.write() + "\n",
            {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
                "XDG_RUNTIME_DIR=" + home.path().string()});
        const auto reply = JSONValue::parse(result.out);
        ASSERT_TRUE(reply && (*reply)["result"]) << folder << ": " << result.out << result.err;
        const auto& answer = *(*reply)["result"];
        const std::string text = *(*(*answer["content"]->array())[0]["text"]).string();
        EXPECT_EQ(answer["isError"]->boolean(), false) << text;
        EXPECT_EQ(text.rfind("widget.json is valid: \"" + folder.filename().string() + "\" (", 0), 0u) << text;

        // The launcher's search and the agent read the description.
        const auto widget = JSONValue::parse(readText(folder / "widget.json"));
        ASSERT_TRUE(widget);
        const auto* description = (*widget)["description"];
        EXPECT_TRUE(description && description->string() && !description->string()->empty()) << folder;
    }
}

TEST(ShippedWidgets, EveryScriptReadsAsPOSIXShell)
{
    for (const auto& folder : widgetFolders())
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".sh") {
                const auto result = runProcess({"/bin/sh", "-n", entry.path().string()}, "");
                EXPECT_EQ(result.exitCode, 0) << entry.path() << ": " << result.err;
            }
}

TEST(ShippedWidgets, TheManifestSwitchesOnShippedLibraryWidgetsOnly)
{
    const auto manifest = JSONValue::parse(readText(shipped / "library.json"));
    ASSERT_TRUE(manifest && manifest->object());
    const auto* on = (*manifest)["on"];
    ASSERT_TRUE(on && on->array());
    EXPECT_FALSE(on->array()->empty());
    for (const auto& id : *on->array()) {
        ASSERT_TRUE(id.string()) << "the list holds ids";
        EXPECT_TRUE(fs::is_regular_file(shipped / "library" / *id.string() / "widget.json")) << *id.string();
    }
}

TEST(ShippedWidgets, TheLauncherHasALogoForEveryKnownAgent)
{
    for (const auto& known : tessellon::agents::knownAgents([](std::string_view) { return true; })) {
        const auto logo = shipped / "system" / "ai" / "logos" / (known.agent.id + ".svg");
        EXPECT_NE(readText(logo).find("<svg"), std::string::npos) << logo;
    }
}

} // namespace

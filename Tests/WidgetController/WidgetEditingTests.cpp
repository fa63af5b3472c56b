// SPDX-License-Identifier: MIT
#include "ControllerSetup.h"

#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"

namespace tessellon::widgets::testing {
namespace {

namespace fs = std::filesystem;
using core::JSONValue;

// Written by hand, with spacing of its own that edits must keep.
const std::string weatherJSON = R"({
  "id":   "weather",
  "name": "Weather",
  "icon": "cloud.fill",
  "initial": "main",
  "states": {"main": {"compact": {"leading": {"text": "sun"}}}}
}
)";

std::string withIcon(const std::string& id, const std::optional<std::string>& icon)
{
    return R"({"id": ")" + id + R"(", )" + (icon ? R"("icon": ")" + *icon + R"(", )" : std::string())
        + R"("initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})";
}

class WidgetEditingTest : public ControllerSetup {
protected:
    WidgetEditing& editing()
    {
        if (!m_editing || m_for != controller.get()) {
            m_editing = std::make_unique<WidgetEditing>(*controller);
            m_for = controller.get();
        }
        return *m_editing;
    }
    std::optional<std::string> iconOf(const std::string& id)
    {
        const auto spec = editing().spec(id);
        return spec ? spec->icon : std::nullopt;
    }

private:
    std::unique_ptr<WidgetEditing> m_editing;
    const WidgetController* m_for = nullptr;
};

TEST_F(WidgetEditingTest, SetFieldOnAShippedWidgetEditsTheUsersCopyInPlace)
{
    const auto shippedFile = home.write("shipped/library/weather/widget.json", weatherJSON);
    make();
    ASSERT_EQ(editing().folder("weather"), home / "shipped/library/weather");

    editing().setField("name", "weather", JSONValue("Rain"));

    EXPECT_EQ(editing().folder("weather"), core::DataPaths::widgets() / "weather");
    EXPECT_EQ(readText(shippedFile), weatherJSON);
    std::string expected = weatherJSON;
    expected.replace(expected.find("\"Weather\""), 9, "\"Rain\"");
    EXPECT_EQ(readText(core::DataPaths::widgets() / "weather/widget.json"), expected);
    EXPECT_EQ(editing().spec("weather")->name, "Rain");
}

TEST_F(WidgetEditingTest, TheApplicationsOwnWidgetsAreEditedAsACopyThatTakesTheirPlace)
{
    const auto own = home.write("shipped/system/update/widget.json", withIcon("update", "arrow.down"));
    make();
    ASSERT_TRUE(editing().spec("update"));
    editing().setField("name", "update", JSONValue("Mine"));
    EXPECT_EQ(editing().folder("update"), core::DataPaths::widgets() / "update");
    EXPECT_EQ(editing().spec("update")->name, "Mine");
    EXPECT_EQ(readText(own), withIcon("update", "arrow.down")) << "the shipped folder is untouched";
    EXPECT_EQ(runtime().errors(), std::vector<std::string>{});
}

TEST_F(WidgetEditingTest, SetFieldRefusesAWidgetFileThatIsNotUTF8)
{
    const std::string broken = "{\"id\": \"odd\", \"name\": \"\xff\"}";
    const auto folder = userWidget("odd", broken);
    make();
    EXPECT_THROW(editing().setField("name", "odd", JSONValue("Even")), fs::filesystem_error);
    EXPECT_EQ(readText(folder / "widget.json"), broken);
}

TEST_F(WidgetEditingTest, SetIconWritesTheNewFileAndTheKeyAndRemovesOnlyItsOwnOldFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> oldIcon;
        std::vector<std::string> files;        // present before
        std::optional<std::string> newIcon;    // none: remove the icon
        std::vector<std::string> kept;         // still there after
        std::vector<std::string> removed;      // gone after
    };
    const std::vector<Case> cases{
        {"symbol to picture", "timer", {}, "icon-1.png", {"icon-1.png"}, {}},
        {"picture removed", "icon-1.png", {"icon-1.png"}, std::nullopt, {}, {"icon-1.png"}},
        {"picture replaced", "icon-1.png", {"icon-1.png"}, "icon-2.png", {"icon-2.png"}, {"icon-1.png"}},
        {"same name written over", "icon-1.png", {"icon-1.png"}, "icon-1.png", {"icon-1.png"}, {}},
        {"a path is never removed", "art/icon.png", {"art/icon.png"}, "icon-2.png", {"art/icon.png", "icon-2.png"}, {}},
        {"not one of ours", "picture.png", {"picture.png"}, std::nullopt, {"picture.png"}, {}},
        {"no icon before", std::nullopt, {}, "icon-3.png", {"icon-3.png"}, {}},
    };
    const QByteArray bytes("\x89PNG new picture", 16);
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "w" + std::to_string(n++);
        const auto folder = userWidget(id, withIcon(id, c.oldIcon));
        for (const auto& file : c.files) {
            fs::create_directories((folder / file).parent_path());
            std::ofstream(folder / file) << "old";
        }
        make();
        if (c.newIcon)
            editing().setIcon(id, WidgetEditing::Icon{bytes, *c.newIcon});
        else
            editing().setIcon(id, std::nullopt);
        EXPECT_EQ(iconOf(id), c.newIcon) << c.name;
        const auto written = JSONValue::parse(readText(folder / "widget.json"));
        ASSERT_TRUE(written && (*written)["icon"]) << c.name;
        EXPECT_EQ(*(*written)["icon"], c.newIcon ? JSONValue(*c.newIcon) : JSONValue()) << c.name;
        for (const auto& file : c.kept)
            EXPECT_TRUE(fs::exists(folder / file)) << c.name << ": " << file;
        for (const auto& file : c.removed)
            EXPECT_FALSE(fs::exists(folder / file)) << c.name << ": " << file;
        if (c.newIcon) {
            EXPECT_EQ(readText(folder / *c.newIcon), bytes.toStdString()) << c.name;
        }
    }
}

TEST_F(WidgetEditingTest, AFailedIconWriteLeavesTheOldIconInPlace)
{
    const auto folder = userWidget("w", withIcon("w", "icon-1.png"));
    std::ofstream(folder / "icon-1.png") << "old";
    fs::create_directories(folder / "icon-2.png"); // a folder in the way of the new file
    make();
    EXPECT_THROW(editing().setIcon("w", WidgetEditing::Icon{QByteArray("new"), "icon-2.png"}), fs::filesystem_error);
    EXPECT_EQ(iconOf("w"), "icon-1.png");
    EXPECT_EQ(readText(folder / "icon-1.png"), "old");
}

TEST_F(WidgetEditingTest, AnIconNameOutsideTheFolderIsRefused)
{
    const auto folder = userWidget("w", withIcon("w", "icon-1.png"));
    std::ofstream(folder / "icon-1.png") << "old";
    make();
    for (const std::string name : {"../escape.png", "sub/icon.png", "..", ""}) {
        EXPECT_THROW(editing().setIcon("w", WidgetEditing::Icon{QByteArray("new"), name}), spec::WidgetFolderError) << name;
        EXPECT_EQ(iconOf("w"), "icon-1.png") << name;
    }
    EXPECT_FALSE(fs::exists(core::DataPaths::widgets() / "escape.png"));
    EXPECT_EQ(readText(folder / "icon-1.png"), "old");
}

TEST_F(WidgetEditingTest, LoadErrorMatchesTheFolderNameExactly)
{
    userWidget("weather", withIcon("weather", std::nullopt));
    userWidget("weather2", R"({"id": "weather2"})");
    userWidget("broken", "{not json");
    make();
    ASSERT_EQ(runtime().errors().size(), 2u);
    struct Case {
        const char* folder;
        bool found;
    };
    for (const auto& c : std::vector<Case>{{"weather", false}, {"weather2", true}, {"broken", true}, {"broke", false}, {"", false}}) {
        const auto line = editing().loadError(c.folder);
        EXPECT_EQ(line.has_value(), c.found) << c.folder;
        if (line) {
            EXPECT_EQ(line->rfind(std::string(c.folder) + ": ", 0), 0u) << *line;
        }
    }
}

TEST_F(WidgetEditingTest, PreviewStatesPreferTheWrittenListElseSortedNames)
{
    userWidget("listed", R"({"id": "listed", "name": "Listed", "initial": "a", "preview": {"states": ["c", "a"]},
        "states": {"a": {"compact": {"leading": {"text": "a"}}}, "b": {"compact": {"leading": {"text": "b"}}}, "c": {"compact": {"leading": {"text": "c"}}}}})");
    userWidget("plain", R"({"id": "plain", "initial": "beta",
        "states": {"beta": {"compact": {"leading": {"text": "b"}}}, "Zed": {"compact": {"leading": {"text": "z"}}}, "alpha": {"compact": {"leading": {"text": "a"}}}}})");
    make();
    EXPECT_EQ(editing().previewable(), (std::vector<WidgetEditing::Previewable>{
        {"listed", "Listed", {"c", "a"}}, {"plain", "plain", {"Zed", "alpha", "beta"}}}));
    EXPECT_EQ(editing().previewStates("missing"), std::vector<std::string>{});
}

TEST_F(WidgetEditingTest, TheStateTesterStepsThroughTheTestedWidgetsPreviewStates)
{
    userWidget("alpha", withIcon("alpha", std::nullopt));
    userWidget("tea", R"({"id": "tea", "initial": "idle", "preview": {"states": ["idle", "brewing", "done"], "data": {"left": "2:00"}},
        "states": {"idle": {"compact": {"leading": {"text": "idle"}}}, "brewing": {"compact": {"leading": {"text": "{{left}}"}}},
                   "done": {"compact": {"leading": {"text": "done"}}}}})");
    make();
    EXPECT_EQ(editing().testedWidget(), "alpha");
    controller->setPreviewID("tea");
    EXPECT_EQ(editing().testedWidget(), "tea");

    struct Step {
        int number;
        const char* shown;
    };
    const std::vector<Step> steps{{2, "tea.brewing"}, {5, "tea.brewing"}, {3, "tea.done"}, {0, ""}, {1, "tea.idle"}, {-1, ""}};
    for (const auto& step : steps) {
        editing().showTestState(step.number);
        EXPECT_EQ(shown(), step.shown) << step.number;
        if (*step.shown) {
            EXPECT_TRUE(runtime().previewing()) << step.number;
        }
    }
}

TEST_F(WidgetEditingTest, WithoutAPreviewTheTesterTakesTheFirstWidget)
{
    userWidget("beta", withIcon("beta", std::nullopt));
    userWidget("alpha", withIcon("alpha", std::nullopt));
    make();
    editing().showTestState(1);
    EXPECT_EQ(shown(), "alpha.main");
    EXPECT_EQ(controller->previewID(), "alpha");
}

TEST(WidgetEditingDigits, TopRowDigitKeys)
{
    const std::vector<std::pair<std::uint16_t, std::optional<int>>> keys{
        {29, 0}, {18, 1}, {19, 2}, {20, 3}, {21, 4}, {23, 5}, {22, 6}, {26, 7}, {28, 8}, {25, 9}, {24, std::nullopt}, {0, std::nullopt}};
    for (const auto& [code, digit] : keys)
        EXPECT_EQ(WidgetEditing::testDigit(code), digit) << code;
}

} // namespace
} // namespace tessellon::widgets::testing

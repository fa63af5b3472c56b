// SPDX-License-Identifier: MIT
// Writing a widget's icon where the folder or the names in it work against the write.
#include "PickerSetup.h"
#include "Support/ReadOnlyPath.h"

#include "Tessellon/App/Icons/IconChoices.h"
#include "Tessellon/App/Icons/IconDraft.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

namespace fs = std::filesystem;
using widgets::WidgetEditing;
using widgets::testing::readText;

class SetIconTest : public PickerSetup {
protected:
    WidgetEditing editing() { return WidgetEditing(*controller); }
};

TEST_F(SetIconTest, AWriteIntoAReadOnlyFolderLeavesTheOldIconAndWidgetFileAsTheyWere)
{
    const auto folder = userWidget("weather", widgetJSON("weather", "icon-amber-star.fill.png"));
    writeBytes(folder / "icon-amber-star.fill.png", "old picture");
    const std::string before = readText(folder / "widget.json");
    IconPicker& row = picker("weather");
    row.show();
    {
        const tessellon::testing::ReadOnlyPath locked(folder);
        if (!locked.holds())
            GTEST_SKIP() << "this file system lets every write through";
        for (const std::string name : {"icon-sky-bolt.fill.png", "icon-amber-star.fill.png"}) {
            EXPECT_THROW(editing().setIcon("weather", WidgetEditing::Icon{QByteArray("new picture"), name}), fs::filesystem_error) << name;
            EXPECT_EQ(readText(folder / "widget.json"), before) << name;
            EXPECT_EQ(readText(folder / "icon-amber-star.fill.png"), "old picture") << name;
            EXPECT_FALSE(fs::exists(folder / "icon-sky-bolt.fill.png")) << name;
        }
        EXPECT_THROW(editing().setIcon("weather", std::nullopt), fs::filesystem_error);
        EXPECT_EQ(readText(folder / "icon-amber-star.fill.png"), "old picture");

        // Through the picker, the user reads why.
        row.open();
        row.draft().setSymbol(QStringLiteral("bolt.fill"));
        QTest::mouseClick(row.choices()->useButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !problems.empty(); }));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind("Couldn't change the icon: ", 0), 0u) << problems[0];
        EXPECT_GT(problems[0].size(), std::string("Couldn't change the icon: ").size() + 3) << problems[0];
        EXPECT_EQ(readText(folder / "widget.json"), before);
    }
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"icon-amber-star.fill.png", "widget.json"})) << "no temporary file left";
}

// Links planted in a shared widget's folder under an icon's name: the write replaces the link
// itself and the removal of an old icon removes the link, never what it points at.
TEST_F(SetIconTest, LinksUnderIconNamesAreReplacedOrRemovedWithoutTouchingTheirTargets)
{
    const tessellon::testing::TemporaryFolder outside;
    struct Case {
        const char* oldIcon;
        const char* linkName; // planted, pointing outside
        std::optional<std::string> newIcon;
    };
    const Case cases[] = {
        {"icon-amber-star.fill.png", "icon-sky-bolt.fill.png", "icon-sky-bolt.fill.png"}, // written through the new name
        {"icon-amber-star.fill.png", "icon-amber-star.fill.png", "icon-sky-bolt.fill.png"}, // the old icon is the link
        {"icon-amber-star.fill.png", "icon-amber-star.fill.png", std::nullopt},
        {"icon-amber-star.fill.png", "icon-amber-star.fill.png", "icon-amber-star.fill.png"}, // the same name again
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "w" + std::to_string(n++);
        const auto folder = userWidget(id, widgetJSON(id, std::string(c.oldIcon)));
        const auto target = outside / (id + "-target.txt");
        writeBytes(target, "keep me");
        if (std::string(c.linkName) != c.oldIcon)
            writeBytes(folder / c.oldIcon, "old picture");
        fs::create_symlink(target, folder / c.linkName);
        controller.reset();
        make();
        if (c.newIcon)
            editing().setIcon(id, WidgetEditing::Icon{QByteArray("new picture"), *c.newIcon});
        else
            editing().setIcon(id, std::nullopt);
        EXPECT_EQ(readText(target), "keep me") << id;
        EXPECT_TRUE(fs::exists(target)) << id;
        EXPECT_EQ(iconOf(id), c.newIcon) << id;
        if (c.newIcon) {
            EXPECT_FALSE(fs::is_symlink(folder / *c.newIcon)) << id;
            EXPECT_EQ(readText(folder / *c.newIcon), "new picture") << id;
        }
        if (!c.newIcon || *c.newIcon != c.oldIcon) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder / c.oldIcon))) << id << ": the old icon of ours goes";
        }
    }
}

// A name read back from widget.json is removed only when it can only name a file in the folder.
TEST_F(SetIconTest, AnOldIconNameWithANulByteRemovesNothing)
{
    const std::string json = R"({"id": "w", "icon": "icon\u0000x", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})";
    const auto folder = userWidget("w", json);
    writeBytes(folder / "icon", "a file of the widget's own");
    make();
    ASSERT_EQ(iconOf("w"), std::string("icon\0x", 6));
    editing().setIcon("w", WidgetEditing::Icon{QByteArray("new picture"), "icon-amber-star.fill.png"});
    EXPECT_EQ(iconOf("w"), "icon-amber-star.fill.png");
    EXPECT_EQ(readText(folder / "icon"), "a file of the widget's own");
}

} // namespace
} // namespace tessellon::app::testing

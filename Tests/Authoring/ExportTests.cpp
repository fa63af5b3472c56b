// SPDX-License-Identifier: MIT
#include "EditorSetup.h"

#include "IslandSpec/WidgetReview.h"
#include "Tessellon/App/Authoring/WidgetZip.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include <QAbstractButton>
#include <QLabel>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace tessellon::app {
namespace {

using testing::EditorSetup;

struct Unpacked {
    std::string type; // "file", "folder", "link"
    std::string content; // the file's bytes, or the link's target
};

// What the zip holds, read as it is: links are not followed.
std::map<std::string, Unpacked> entries(const std::filesystem::path& zip)
{
    std::map<std::string, Unpacked> found;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    EXPECT_EQ(archive_read_open_filename(reader, zip.c_str(), 16384), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        Unpacked item;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            item.type = "folder";
        } else if (type == AE_IFLNK) {
            item.type = "link";
            item.content = archive_entry_symlink(entry);
        } else {
            item.type = "file";
            std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
            archive_read_data(reader, bytes.data(), bytes.size());
            item.content = bytes;
        }
        std::string name = archive_entry_pathname(entry);
        if (name.ends_with('/'))
            name.pop_back();
        found[name] = item;
    }
    archive_read_free(reader);
    return found;
}

TEST(WidgetZip, StoresTheFolderWithItsLinksAsLinksAndNothingFromOutside)
{
    tessellon::testing::TemporaryFolder place;
    const auto folder = place / "timer";
    std::filesystem::create_directories(folder / "scripts");
    std::ofstream(folder / "widget.json") << R"({"id": "timer"})";
    std::ofstream(folder / "scripts/tick.sh") << "echo tick\n";
    std::filesystem::permissions(folder / "scripts/tick.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::filesystem::create_symlink("scripts/tick.sh", folder / "tick");
    std::filesystem::create_symlink("/etc/passwd", folder / "outside");
    std::filesystem::create_directory_symlink("/etc", folder / "etc");
    ::mkfifo((folder / "pipe").c_str(), 0600);

    WidgetZip::write(folder, place / "timer.zip");
    const auto found = entries(place / "timer.zip");
    std::map<std::string, std::pair<std::string, std::string>> seen;
    for (const auto& [name, item] : found)
        seen[name] = {item.type, item.type == "folder" ? "" : item.content};
    // The widget's folder is the top entry.
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {"timer", {"folder", ""}},
        {"timer/widget.json", {"file", R"({"id": "timer"})"}},
        {"timer/scripts", {"folder", ""}},
        {"timer/scripts/tick.sh", {"file", "echo tick\n"}},
        {"timer/tick", {"link", "scripts/tick.sh"}},
        {"timer/outside", {"link", "/etc/passwd"}},
        {"timer/etc", {"link", "/etc"}},
    };
    EXPECT_EQ(seen, expected);
    // No unfinished file is left beside it.
    EXPECT_FALSE(std::filesystem::exists(place / ".timer.zip.part"));
}

// What this build exports, it imports: the folder on top, its links as links for the review.
TEST(WidgetZip, AnExportedWidgetImportsAgainWithItsLinksShownInTheReview)
{
    tessellon::testing::TemporaryFolder place;
    const auto folder = place / "timer";
    std::filesystem::create_directories(folder / "scripts");
    std::ofstream(folder / "widget.json") << R"({"id": "timer", "initial": "idle",
        "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}}})";
    std::ofstream(folder / "scripts/tick.sh") << "echo tick\n";
    std::filesystem::create_symlink("scripts/tick.sh", folder / "tick");
    std::filesystem::create_symlink("/etc/passwd", folder / "outside");
    WidgetZip::write(folder, place / "timer.zip");

    const auto unpacked = widgets::SharedWidgets::unpack(place / "timer.zip", place / "imports");
    EXPECT_EQ(unpacked.filename(), "timer");
    EXPECT_EQ(unpacked.parent_path().parent_path(), place / "imports");
    const auto review = spec::reviewWidget(unpacked);
    std::map<std::string, std::vector<std::string>> flags;
    for (const auto& file : review.files)
        flags[file.name] = file.flags;
    const std::map<std::string, std::vector<std::string>> expected{
        {"outside", {"A link to /etc/passwd, outside its folder"}},
        {"scripts/tick.sh", {}},
        {"tick", {"A link to scripts/tick.sh"}},
    };
    EXPECT_EQ(flags, expected);
}

TEST(WidgetZip, FailsWithoutLeavingAnythingWhenItCannotWrite)
{
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const tessellon::testing::TemporaryFolder&)> target;
        bool folderMissing;
    };
    const Case cases[] = {
        {"no such folder for the zip", [](const auto& place) { return place / "missing/timer.zip"; }, false},
        {"the zip's name is a folder", [](const auto& place) {
             std::filesystem::create_directories(place / "taken.zip/inside");
             return place / "taken.zip";
         }, false},
        {"the widget's folder is gone", [](const auto& place) { return place / "timer.zip"; }, true},
    };
    for (const Case& c : cases) {
        tessellon::testing::TemporaryFolder place;
        const auto folder = place / "timer";
        if (!c.folderMissing) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "widget.json") << "{}";
        }
        const auto target = c.target(place);
        EXPECT_THROW(WidgetZip::write(folder, target), WidgetZip::Failure) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(place.path()))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << c.name;
    }
}

class Export : public EditorSetup {};

TEST_F(Export, ExportWritesTheZipOfTheFolderInUse)
{
    const auto folder = userWidget("timer", R"({"id": "timer", "name": "Timer", "initial": "idle",
        "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}}})");
    std::filesystem::create_symlink("widget.json", folder / "same");
    WidgetEditor& editor = open("timer");
    tessellon::testing::TemporaryFolder out;
    editor.exportTo(out / "timer.zip");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(out / "timer.zip"); }));
    settle();
    const auto found = entries(out / "timer.zip");
    ASSERT_TRUE(found.contains("timer/widget.json"));
    EXPECT_EQ(found.at("timer/same").type, "link");
    EXPECT_FALSE(editor.form().problem());
    EXPECT_EQ(files.shown, QStringList{QString::fromStdString((out / "timer.zip").string())});
}

TEST_F(Export, ExportingAWidgetThatIsNotLoadedSaysSoAndWritesNothing)
{
    std::filesystem::create_directories(core::DataPaths::widgets() / "broken");
    std::ofstream(core::DataPaths::widgets() / "broken/widget.json") << "{";
    WidgetEditor& editor = open("broken");
    tessellon::testing::TemporaryFolder out;
    editor.exportTo(out / "broken.zip");
    settle();
    ASSERT_TRUE(editor.form().problem());
    EXPECT_TRUE(editor.form().problem()->startsWith(QStringLiteral("Couldn't export it: ")));
    EXPECT_TRUE(editor.problemLabel()->isVisible());
    EXPECT_FALSE(std::filesystem::exists(out / "broken.zip"));
    EXPECT_TRUE(files.shown.isEmpty());
}

TEST_F(Export, TheSavePanelProposesTheIdentifierAsAZip)
{
    userWidget("timer", R"({"id": "timer", "name": "Timer", "initial": "idle",
        "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}}})");
    WidgetEditor& editor = open("timer");
    editor.exportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return editor.savePanel() != nullptr; }));
    EXPECT_EQ(editor.savePanel()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(editor.savePanel()->selectedFiles().value(0).endsWith(QStringLiteral("/timer.zip")));
    EXPECT_TRUE(editor.savePanel()->nameFilters().value(0).contains(QStringLiteral("*.zip")));
    editor.savePanel()->reject();
    settle();
    EXPECT_FALSE(editor.form().problem());
}

} // namespace
} // namespace tessellon::app

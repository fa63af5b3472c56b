// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "IslandSpec/WidgetFolders.h"
#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include "Support/ZipMaker.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

namespace tessellon::widgets::testing {
namespace {

namespace Shared = SharedWidgets;

using Entry = tessellon::testing::ZipEntry;
using tessellon::testing::makeZip;

class SharedFixture : public RuntimeFixture {
protected:
    std::filesystem::path zip(const std::vector<Entry>& entries)
    {
        const auto file = work / ("z" + std::to_string(++made) + ".zip");
        makeZip(file, entries);
        return file;
    }
    std::string unpackError(const std::filesystem::path& file, const Shared::Limits& limits = {})
    {
        try {
            Shared::unpack(file, work / "imports", limits);
        } catch (const Shared::Error& error) {
            return error.description();
        }
        return "";
    }
    // Everything below the imports folder, as relative paths.
    std::vector<std::string> unpacked()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work / "imports")) {
            auto relative = entry.path().lexically_relative(work / "imports").string();
            names.push_back(relative.substr(relative.find('/') == std::string::npos ? relative.size() : relative.find('/') + 1));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::remove(names.begin(), names.end(), ""), names.end());
        return names;
    }

    tessellon::testing::TemporaryFolder scratch;
    std::filesystem::path work = scratch.path();
    int made = 0;
};

// Marks the entry `name` of the zip as a character device in its central directory, where a zip
// made on a Unix system keeps the entry's type (the zip writer stores no devices itself).
void makeDevice(const std::filesystem::path& zip, const std::string& name)
{
    std::string bytes;
    {
        std::ifstream in(zip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string header("PK\x01\x02", 4);
    for (std::size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 4)) {
        const auto length = std::size_t(std::uint8_t(bytes[at + 28])) | std::size_t(std::uint8_t(bytes[at + 29])) << 8;
        if (bytes.compare(at + 46, length, name) != 0)
            continue;
        bytes[at + 5] = 3; // made on Unix
        const std::uint32_t mode = 0020644;
        bytes[at + 40] = char(mode & 0xFF);
        bytes[at + 41] = char(mode >> 8);
    }
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string widgetJSON = R"({"id": "ai", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})";

TEST_F(SharedFixture, HostileArchivesAreRefusedWithTheirReasonAndUnpackNothingOutsideTheirFolder)
{
    const std::string absolute = "/tmp/tessellon-absolute-" + std::to_string(::getpid());
    const auto outside = work / "outside";
    std::filesystem::create_directories(outside);
    struct Case {
        std::vector<Entry> entries; // after w/widget.json
        std::string refusal;
    };
    const Case cases[] = {
        {{{"../escape.txt", "slip"}}, "\u201C../escape.txt\u201D would land outside the widget's folder."},
        {{{"w/../../escape2.txt", "slip"}}, "\u201Cw/../../escape2.txt\u201D would land outside the widget's folder."},
        {{{absolute, "abs"}}, "\u201C" + absolute + "\u201D would land outside the widget's folder."},
        // A link is kept as a link; nothing is ever written through one.
        {{{"w/out", "", AE_IFLNK, outside.string()}, {"w/out/planted.sh", "echo"}},
            "\u201Cw/out/planted.sh\u201D would be written through a link."},
        {{{"w/up", "", AE_IFLNK, "../../.."}, {"w/up/x/planted.sh", "echo"}},
            "\u201Cw/up/x/planted.sh\u201D would be written through a link."},
        {{{"w/run.sh", "echo one"}, {"w/run.sh", "echo two"}}, "\u201Cw/run.sh\u201D is in it twice."},
        {{{"w/lib", "one"}, {"w/lib/more.sh", "two"}}, "\u201Cw/lib\u201D is in it twice."},
        {{{"w/lib", "", AE_IFLNK, "run.sh"}, {"w/lib", "", AE_IFLNK, "/etc"}}, "\u201Cw/lib\u201D is in it twice."},
        {{{"w/\u202Egnp.sh\n", "", AE_IFLNK, ".."}, {"w/\u202Egnp.sh\n", "x"}},
            "\u201Cw/\\u202Egnp.sh\\n\u201D is in it twice."},
    }; // (the zip writer stores no pipes or devices to try)
    for (const Case& c : cases) {
        std::vector<Entry> entries{{"w/widget.json", widgetJSON}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(unpackError(zip(entries)), c.refusal);
        EXPECT_TRUE(std::filesystem::is_empty(work / "imports")) << c.refusal;
    }
    const auto device = zip({{"w/widget.json", widgetJSON}, {"w/tty", "x"}});
    makeDevice(device, "w/tty");
    EXPECT_EQ(unpackError(device), "\u201Cw/tty\u201D is a device, pipe or socket, which a widget can't hold.");
    EXPECT_TRUE(std::filesystem::is_empty(work / "imports"));
    EXPECT_FALSE(std::filesystem::exists(work / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(work / "imports/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "written through a link";

    const auto folder = Shared::unpack(zip({{"w/widget.json", widgetJSON}, {"w/run.sh", "echo ok"},
        {"w/keys", "", AE_IFLNK, outside.string()}, {"w/lib/up", "", AE_IFLNK, "../run.sh"}}), work / "imports");
    EXPECT_EQ(folder.filename(), "w");
    EXPECT_EQ(unpacked(), (std::vector<std::string>{"w", "w/keys", "w/lib", "w/lib/up", "w/run.sh", "w/widget.json"}));
    EXPECT_EQ(std::filesystem::read_symlink(folder / "keys"), outside) << "a link is made as written, for the review to judge";
    EXPECT_EQ(std::filesystem::read_symlink(folder / "lib/up"), "../run.sh");
    struct stat info {};
    ASSERT_EQ(::stat(folder.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the import folder is private";
}

TEST_F(SharedFixture, BombsAndFloodsAreRefusedAndBrokenArchivesSaySo)
{
    EXPECT_EQ(unpackError(zip({{"w/widget.json", widgetJSON}, {"w/big", std::string(2 * 1024 * 1024, '\0')}}), {5000, 1024 * 1024}),
              "It unpacks to more than 1 MB, too large for a widget.");
    std::vector<Entry> flood{{"w/widget.json", widgetJSON}};
    for (int i = 0; i < 10000; ++i)
        flood.push_back({"w/f" + std::to_string(i), ""});
    EXPECT_EQ(unpackError(zip(flood)), "It has more than 5000 entries, too many for a widget.");

    std::ofstream(work / "text.zip") << "just text";
    EXPECT_EQ(unpackError(work / "text.zip"), Shared::cannotOpen);
    EXPECT_EQ(unpackError(zip({{"a/b/widget.json", widgetJSON}})), Shared::noWidget);
    EXPECT_TRUE(std::filesystem::is_empty(work / "imports")) << "a refused archive leaves no folder behind";
    EXPECT_EQ(Shared::unpack(zip({{"widget.json", widgetJSON}, {"run.sh", "x"}}), work / "imports").filename().string().rfind("import-", 0), 0u)
        << "files at the top level: the import folder itself";
}

TEST_F(SharedFixture, AWidgetRoundTripsThroughExportAndInstallAndNeverTakesAShippedID)
{
    tessellon::testing::TemporaryFolder shipped, user;
    shipped.write("ai/widget.json", widgetJSON);
    const auto source = work / "mine/ai";
    std::filesystem::create_directories(source / "scripts");
    std::ofstream(source / "widget.json") << widgetJSON;
    std::ofstream(source / "scripts/run.sh") << "echo hi\n";
    std::filesystem::permissions(source / "scripts/run.sh", std::filesystem::perms::owner_all);
    std::filesystem::create_symlink("/etc/passwd", source / "passwd");

    const auto destination = work / "shared.zip";
    std::ofstream(destination) << "old contents";
    Shared::exportFolder(source, destination);
    EXPECT_THROW(Shared::exportFolder(source, work / "mine"), Shared::Error) << "a folder is never replaced";

    const auto folder = Shared::unpack(destination, work / "imports");
    EXPECT_EQ(folder.filename(), "ai");
    EXPECT_TRUE(std::filesystem::exists(folder / "scripts/run.sh"));
    EXPECT_FALSE(std::filesystem::exists(folder / "passwd")) << "links stay home";
    EXPECT_NE(std::filesystem::status(folder / "scripts/run.sh").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    spec::WidgetFolders folders{{shipped.path()}, user.path()};
    platform::Defaults defaults(QString::fromStdString((work / "settings.json").string()));
    defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("other"), true}});
    rootList = {shipped.path(), user.path()};
    const auto id = Shared::install(folder, folders, defaults, *runtime);
    EXPECT_EQ(id, "ai-2");
    EXPECT_EQ(*defaults.boolMap(QStringLiteral("widgetSwitches")),
              (QMap<QString, bool>{{QStringLiteral("other"), true}, {QStringLiteral("ai-2"), false}}));
    EXPECT_EQ(runtime->widgets().count("ai-2"), 1u) << "the runtime was reloaded";
    EXPECT_TRUE(Shared::isImported(defaults, "ai-2")) << "its files are someone else's until the user edits it";
    EXPECT_FALSE(Shared::isImported(defaults, "other"));
}

} // namespace
} // namespace tessellon::widgets::testing

// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetFolders.h"
#include "IslandSpec/WidgetReview.h"

#include "IslandSpec/WidgetSpec.h"

#include "Support/TemporaryFolder.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <sys/stat.h>

using tessellon::core::JSONValue;
using tessellon::spec::WidgetFolderError;
using tessellon::spec::WidgetFolders;
using tessellon::spec::WidgetReview;
using tessellon::spec::reviewWidget;
using tessellon::spec::WidgetSpec;
using tessellon::testing::readFile;
using tessellon::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

struct SlugCase {
    const char* name;
    const char* slug;
};

class WidgetSlug : public ::testing::TestWithParam<SlugCase> {};

TEST_P(WidgetSlug, JoinsLowerCasedRunsOfLettersAndNumbers)
{
    EXPECT_EQ(WidgetFolders::slug(GetParam().name), GetParam().slug);
}

INSTANTIATE_TEST_SUITE_P(WidgetFolders, WidgetSlug,
    ::testing::Values(SlugCase{"New Widget", "new-widget"}, SlugCase{"Café -- Timer!", "café-timer"},
        SlugCase{" ?! -- ", "widget"}, SlugCase{"", "widget"}, SlugCase{"a_b", "a-b"}, SlugCase{"ÉTÉ 2024", "été-2024"},
        SlugCase{"Cafe\u0301 Bar", "cafe\u0301-bar"}, SlugCase{"日本 語", "日本-語"}, SlugCase{"Ⅻ apples", "ⅻ-apples"},
        SlugCase{"tab\there", "tab-here"}));

class WidgetFoldersTest : public ::testing::Test {
protected:
    TemporaryFolder temp;
    fs::path library = temp / "shipped/library";
    fs::path system = temp / "shipped/system";
    fs::path userFolder = temp / "data/widgets";
    WidgetFolders folders{{library, system}, userFolder};
    std::vector<fs::path> trashed;

    // Moves folders aside as the desktop's Trash would.
    WidgetFolders::MoveToTrash trash()
    {
        return [this](const fs::path& folder) {
            fs::create_directories(temp / "Trash");
            fs::rename(folder, temp / "Trash" / folder.filename());
            trashed.push_back(folder);
        };
    }

    void widget(const fs::path& root, const std::string& id, const std::string& json = "")
    {
        temp.write((root / id / "widget.json").lexically_relative(temp.path()).string(),
            json.empty() ? "{\"id\": \"" + id + "\"}" : json);
    }
};

TEST_F(WidgetFoldersTest, CreateCountsUpPastTakenIdentifiers)
{
    EXPECT_EQ(folders.create("New Widget").id, "new-widget");
    EXPECT_EQ(folders.create("New Widget").id, "new-widget-2");
    EXPECT_EQ(folders.create("new widget!").id, "new-widget-3");

    widget(system, "clock");
    EXPECT_EQ(folders.create("Clock").id, "clock-2");

    // A leftover folder without widget.json still occupies the place.
    fs::create_directories(userFolder / "notes");
    EXPECT_EQ(folders.create("Notes").id, "notes-2");
}

TEST_F(WidgetFoldersTest, CreateWritesTheStarterWidget)
{
    const auto created = folders.create("Café Timer");
    EXPECT_EQ(created.id, "café-timer");
    EXPECT_EQ(created.folder, userFolder / "café-timer");
    const std::string text = readFile(created.folder / "widget.json");
    const auto expected = JSONValue::object({{"id", "café-timer"}, {"name", "Café Timer"}, {"initial", "start"},
        {"states",
            JSONValue::object({{"start",
                JSONValue::object({{"compact", JSONValue::object({{"leading", JSONValue::object({{"symbol", "sparkles"}})}})}})}})}});
    EXPECT_EQ(JSONValue::parse(text), expected);
    // Pretty-printed with sorted keys.
    EXPECT_LT(text.find("\"id\""), text.find("\"initial\""));
    EXPECT_LT(text.find("\"initial\""), text.find("\"name\""));
    EXPECT_LT(text.find("\"name\""), text.find("\"states\""));
    EXPECT_NE(text.find("\n  \"id\""), std::string::npos);
    EXPECT_EQ(WidgetSpec::fromJSON(text).id, "café-timer");
}

TEST_F(WidgetFoldersTest, ClassifiesIdentifiersByWhereTheyLive)
{
    widget(library, "shipped");
    widget(library, "copied");
    widget(userFolder, "copied");
    widget(userFolder, "own");
    fs::create_directories(userFolder / "leftover");

    struct Case {
        const char* id;
        bool copy;
        bool own;
    };
    for (const Case& c : {Case{"shipped", false, false}, Case{"copied", true, false}, Case{"own", false, true},
             Case{"leftover", false, false}, Case{"missing", false, false}, Case{"..", false, false},
             Case{"", false, false}}) {
        EXPECT_EQ(folders.isCopyOfBuiltIn(c.id), c.copy) << c.id;
        EXPECT_EQ(folders.isUsersOwn(c.id), c.own) << c.id;
    }
}

TEST_F(WidgetFoldersTest, RevertAndRemoveTrashOnlyWhatTheyMayTrash)
{
    widget(library, "shipped");
    widget(library, "copied");
    widget(userFolder, "copied");
    widget(userFolder, "own");

    folders.revert("own", trash());
    folders.remove("copied", trash());
    folders.remove("shipped", trash());
    folders.revert("shipped", trash());
    EXPECT_TRUE(trashed.empty());

    folders.revert("copied", trash());
    folders.remove("own", trash());
    EXPECT_EQ(trashed, (std::vector<fs::path>{userFolder / "copied", userFolder / "own"}));
    EXPECT_FALSE(fs::exists(userFolder / "copied"));
    EXPECT_TRUE(fs::exists(temp / "Trash/own/widget.json"));
    EXPECT_TRUE(fs::exists(library / "copied/widget.json"));
}

TEST_F(WidgetFoldersTest, TrashFailurePassesOn)
{
    widget(userFolder, "own");
    const auto failing = [](const fs::path& folder) {
        throw fs::filesystem_error("cannot trash", folder, std::make_error_code(std::errc::permission_denied));
    };
    EXPECT_THROW(folders.remove("own", failing), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(userFolder / "own/widget.json"));
}

TEST_F(WidgetFoldersTest, EditableCopiesABuiltInWidgetOnce)
{
    widget(library, "clock", "{\"id\": \"clock\", \"from\": \"library\"}");
    widget(system, "clock", "{\"id\": \"clock\", \"from\": \"system\"}");
    temp.write("shipped/library/clock/scripts/tick.sh", "echo tick");

    const fs::path copy = folders.editable("clock");
    EXPECT_EQ(copy, userFolder / "clock");
    EXPECT_EQ(readFile(copy / "widget.json"), "{\"id\": \"clock\", \"from\": \"library\"}");
    EXPECT_EQ(readFile(copy / "scripts/tick.sh"), "echo tick");

    temp.write("data/widgets/clock/widget.json", "{\"id\": \"clock\", \"edited\": true}");
    EXPECT_EQ(folders.editable("clock"), copy);
    EXPECT_EQ(readFile(copy / "widget.json"), "{\"id\": \"clock\", \"edited\": true}");
}

TEST_F(WidgetFoldersTest, EditableOfAnUnknownWidgetCreatesNothing)
{
    EXPECT_EQ(folders.editable("nothing"), userFolder / "nothing");
    EXPECT_FALSE(fs::exists(userFolder));
}

TEST_F(WidgetFoldersTest, EditableNeverMergesIntoALeftoverFolder)
{
    widget(library, "clock");
    temp.write("data/widgets/clock/notes.txt", "mine");
    EXPECT_THROW(folders.editable("clock"), fs::filesystem_error);
    EXPECT_EQ(readFile(userFolder / "clock/notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(userFolder / "clock/widget.json"));
}

TEST_F(WidgetFoldersTest, IdentifiersThatAreNoFolderNameNameNoWidget)
{
    widget(temp.path(), "outside");
    for (const char* id : {"", ".", "..", "../outside", "a/b"})
        EXPECT_THROW(folders.editable(id), fs::filesystem_error) << id;
}

TEST_F(WidgetFoldersTest, InstallOfAFreeIdentifierCopiesTheFolderUnchanged)
{
    const std::string json = "{ \"id\" : \"weather\",\n \"z\": 1, \"a\": 2 }";
    temp.write("shared/widget.json", json);
    temp.write("shared/fetch.sh", "#!/bin/sh\n");
    fs::permissions(temp / "shared/fetch.sh", fs::perms::owner_exec, fs::perm_options::add);
    temp.write("shared/icons/sun.svg", "<svg/>");

    EXPECT_EQ(folders.install(temp / "shared"), "weather");
    EXPECT_EQ(readFile(userFolder / "weather/widget.json"), json);
    EXPECT_EQ(readFile(userFolder / "weather/icons/sun.svg"), "<svg/>");
    EXPECT_NE(fs::status(userFolder / "weather/fetch.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(WidgetFoldersTest, InstallOfATakenIdentifierTakesTheNextFreeOne)
{
    widget(userFolder, "weather");
    fs::create_directories(userFolder / "weather-2"); // a leftover without widget.json
    const std::string json = "{\"id\": \"weather\", \"name\": \"Weather\", \"states\": {\"a\": {}}}";
    temp.write("shared/widget.json", json);

    EXPECT_EQ(folders.install(temp / "shared"), "weather-3");
    EXPECT_EQ(JSONValue::parse(readFile(userFolder / "weather-3/widget.json")),
        JSONValue::object({{"id", "weather-3"}, {"name", "Weather"}, {"states", JSONValue::object({{"a", JSONValue::object({})}})}}));
    EXPECT_EQ(readFile(userFolder / "weather/widget.json"), "{\"id\": \"weather\"}");
    // The source stays as it was.
    EXPECT_EQ(readFile(temp / "shared/widget.json"), json);
}

TEST_F(WidgetFoldersTest, InstallNeverReplacesAShippedWidget)
{
    widget(library, "ai");
    widget(system, "clock");
    temp.write("shared-ai/widget.json", "{\"id\": \"ai\"}");
    temp.write("shared-clock/widget.json", "{\"id\": \"clock\"}");
    EXPECT_EQ(folders.install(temp / "shared-ai"), "ai-2");
    EXPECT_EQ(folders.install(temp / "shared-clock"), "clock-2");
    EXPECT_FALSE(fs::exists(userFolder / "ai"));
}

TEST_F(WidgetFoldersTest, InstallRefusesWidgetsWithoutAPlainIdentifier)
{
    struct Case {
        const char* json;
        const char* message;
    };
    const char* noID = "Its widget.json has no id.";
    for (const Case& c : {Case{"{\"name\": \"x\"}", noID}, Case{"{\"id\": \"\"}", noID}, Case{"{\"id\": 7}", noID},
             Case{"[{\"id\": \"x\"}]", noID}, Case{"\"x\"", noID},
             Case{"{\"id\": \"my widget\"}", "Its id \"my widget\" isn't a plain name (letters, numbers, - and _)."},
             Case{"{\"id\": \"../up\"}", "Its id \"../up\" isn't a plain name (letters, numbers, - and _)."},
             Case{"{\"id\": \"a.b\"}", "Its id \"a.b\" isn't a plain name (letters, numbers, - and _)."}}) {
        temp.write("shared/widget.json", c.json);
        try {
            folders.install(temp / "shared");
            ADD_FAILURE() << c.json;
        } catch (const WidgetFolderError& error) {
            EXPECT_EQ(error.description(), c.message) << c.json;
        }
    }
    EXPECT_FALSE(fs::exists(userFolder));
}

TEST_F(WidgetFoldersTest, InstallAcceptsLettersOfAnyScript)
{
    temp.write("shared/widget.json", "{\"id\": \"météo_2-ℵ\"}");
    EXPECT_EQ(folders.install(temp / "shared"), "météo_2-ℵ");
}

TEST_F(WidgetFoldersTest, InstallPassesOnReadAndParseErrors)
{
    fs::create_directories(temp / "empty");
    EXPECT_THROW(folders.install(temp / "empty"), fs::filesystem_error);
    temp.write("broken/widget.json", "{\"id\": ");
    EXPECT_THROW(folders.install(temp / "broken"), WidgetFolderError);
    fs::create_directories(temp / "folder/widget.json");
    EXPECT_THROW(folders.install(temp / "folder"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(userFolder));
}

TEST_F(WidgetFoldersTest, InstallLeavesLinksOutOfTheFolderBehind)
{
    temp.write("secret.txt", "secret");
    temp.write("shared/widget.json", "{\"id\": \"links\"}");
    temp.write("shared/data/inside.txt", "inside");
    fs::create_symlink("data/inside.txt", temp / "shared/near");
    fs::create_symlink(temp / "shared/data", temp / "shared/absolute-inside");
    fs::create_symlink("../secret.txt", temp / "shared/up");
    fs::create_symlink(temp / "secret.txt", temp / "shared/absolute");
    fs::create_symlink("/", temp / "shared/root");
    fs::create_symlink("up", temp / "shared/chain");
    fs::create_symlink("../../secret.txt", temp / "shared/data/deeper");

    ASSERT_EQ(folders.install(temp / "shared"), "links");
    const fs::path copy = userFolder / "links";
    EXPECT_EQ(readFile(copy / "near"), "inside");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy / "near")));
    // An absolute link would lead back to where the widget was unpacked.
    for (const char* name : {"absolute-inside", "up", "absolute", "root", "chain", "data/deeper"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / name))) << name;
}

// "weather" installed as "weather-2": a link naming the folder by its own name would read the
// user's other widget. Install and the review judge each link by the same rule.
TEST_F(WidgetFoldersTest, InstallAndReviewJudgeLinksAlike)
{
    struct LinkCase {
        const char* name;
        const char* target;
        bool kept;
    };
    const LinkCase cases[] = {
        {"near", "notes.txt", true},
        {"dotted", "./sub/../notes.txt", true},
        {"sub/up", "../notes.txt", true},
        {"sub/across", "../other/more.txt", true},
        {"back", "../weather/notes.txt", false},
        {"sub/back", "../../weather/notes.txt", false},
        {"self", ".", false},
        {"sub/self", "..", false},
        {"sub/detour", "../sub/../../weather/notes.txt", false},
    };
    widget(userFolder, "weather");
    temp.write("data/widgets/weather/notes.txt", "the user's own");
    temp.write("shared/weather/widget.json", "{\"id\": \"weather\", \"initial\": \"a\", \"states\": {\"a\": {}}}");
    temp.write("shared/weather/notes.txt", "shared");
    temp.write("shared/weather/other/more.txt", "more");
    fs::create_directories(temp / "shared/weather/sub");
    for (const LinkCase& c : cases)
        fs::create_symlink(c.target, temp / "shared/weather" / c.name);

    const WidgetReview review = reviewWidget(temp / "shared/weather");
    ASSERT_EQ(folders.install(temp / "shared/weather"), "weather-2");
    for (const LinkCase& c : cases) {
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(userFolder / "weather-2" / c.name)), c.kept) << c.name;
        const auto file = std::find_if(review.files.begin(), review.files.end(), [&](const auto& f) { return f.name == c.name; });
        ASSERT_NE(file, review.files.end()) << c.name;
        EXPECT_EQ(file->flags.front().ends_with(", outside its folder"), !c.kept) << c.name;
    }
}

// Two creations of one name at the same moment must each get a folder of their own.
TEST_F(WidgetFoldersTest, CreationsRacingOnOneNameGetFoldersOfTheirOwn)
{
    constexpr int threads = 4;
    constexpr int each = 10;
    std::vector<std::vector<std::string>> made(threads);
    std::atomic<bool> go = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < each; ++i)
                made[t].push_back(folders.create("Race").id);
        });
    }
    go = true;
    for (auto& worker : workers)
        worker.join();
    std::set<std::string> ids;
    for (const auto& list : made)
        ids.insert(list.begin(), list.end());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(threads * each));
    for (const std::string& id : ids)
        EXPECT_EQ(WidgetSpec::fromJSON(readFile(userFolder / id / "widget.json")).id, id);
}

TEST_F(WidgetFoldersTest, InstallLeavesPipesBehind)
{
    temp.write("shared/widget.json", "{\"id\": \"pipe\"}");
    ASSERT_EQ(::mkfifo((temp / "shared/fifo").c_str(), 0600), 0);
    EXPECT_EQ(folders.install(temp / "shared"), "pipe");
    EXPECT_FALSE(fs::exists(fs::symlink_status(userFolder / "pipe/fifo")));
}

} // namespace

// SPDX-License-Identifier: MIT
#include "TessellonCore/DataPaths.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tessellon::core;
using tessellon::testing::TemporaryFolder;

namespace {

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(DataPaths, MembersLieDirectlyInsideTheFolder)
{
    for (const fs::path* member : {&DataPaths::database(), &DataPaths::widgets(), &DataPaths::widgetData(),
             &DataPaths::suggestions(), &DataPaths::shots()})
        EXPECT_EQ(member->parent_path(), DataPaths::directory()) << *member;
    EXPECT_EQ(DataPaths::directory().filename(), "Tessellon");
    EXPECT_EQ(DataPaths::database().filename(), "tessellon.sqlite");
    EXPECT_EQ(DataPaths::widgetData().filename(), "widget-data");
}

TEST(DataPaths, FollowsTheDataHomeOfTheEnvironment)
{
    // The test runner sets XDG_DATA_HOME to a private folder.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(DataPaths::directory(), fs::path(data) / "Tessellon");
}

TEST(DataPaths, PrepareMakesAPrivateFolderWithItsMarker)
{
    TemporaryFolder temp;
    const auto folder = temp / "a" / "b" / "Tessellon";
    DataPaths::prepare(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(fs::is_regular_file(folder / ".trackerignore"));
    EXPECT_EQ(fs::file_size(folder / ".trackerignore"), 0u);
    EXPECT_FALSE(fs::exists(folder / "widgets"));
}

TEST(DataPaths, PrepareTightensAnExistingFolderAndKeepsItsMarker)
{
    TemporaryFolder temp;
    const auto folder = temp / "Tessellon";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    temp.write("Tessellon/.trackerignore", "kept");
    DataPaths::prepare(folder);
    DataPaths::prepare(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(tessellon::testing::readFile(folder / ".trackerignore"), "kept");
}

TEST(DataPaths, PrepareLeavesAFolderAtTheMarkerPathAlone)
{
    TemporaryFolder temp;
    const auto folder = temp / "Tessellon";
    fs::create_directories(folder / ".trackerignore");
    EXPECT_NO_THROW(DataPaths::prepare(folder));
    EXPECT_TRUE(fs::is_directory(folder / ".trackerignore"));
}

TEST(DataPaths, PrepareFailsWhenAFileStandsInTheWay)
{
    TemporaryFolder temp;
    temp.write("Tessellon", "a file");
    EXPECT_THROW(DataPaths::prepare(temp / "Tessellon"), fs::filesystem_error);
}

} // namespace

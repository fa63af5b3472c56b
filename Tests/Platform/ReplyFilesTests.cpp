// SPDX-License-Identifier: MIT
#include "Platform/ReplyFiles.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tessellon::core::JSONValue;
using namespace tessellon::platform;
using tessellon::testing::readFile;
using tessellon::testing::TemporaryFolder;

namespace {

// Each test gets its own runtime folder through XDG_RUNTIME_DIR.
class ReplyFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_folder = *privateRuntimeFolder();
    }
    TemporaryFolder m_runtime;
    fs::path m_folder;
};

TEST_F(ReplyFilesTest, RuntimeFolderIsPrivate)
{
    EXPECT_EQ(m_folder, m_runtime / "tessellon");
    struct stat info {};
    ASSERT_EQ(::stat(m_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(m_folder.c_str(), 0755);
    EXPECT_FALSE(privateRuntimeFolder()) << "a folder others can read is refused";
    ::chmod(m_folder.c_str(), 0700);
}

TEST_F(ReplyFilesTest, NamesHaveTheRequestAndAFreshUUID)
{
    const std::string a = ReplyFiles::newName("runCommand");
    const std::string b = ReplyFiles::newName("runCommand");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("tessellon-runCommand-", 0), 0u);
    EXPECT_EQ(a.size(), std::string("tessellon-runCommand-").size() + 36 + 5);
    EXPECT_TRUE(ReplyFiles::isReplyPath(m_folder / a, m_folder));
}

TEST_F(ReplyFilesTest, WritesAPrivateReplyOnce)
{
    const fs::path path = m_folder / ReplyFiles::newName("openWidget");
    ASSERT_TRUE(ReplyFiles::write(path, JSONValue::object({{"ok", true}})));
    EXPECT_EQ(readFile(path), R"({"ok":true})");
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(ReplyFiles::write(path, JSONValue::object({{"ok", false}}))) << "an existing reply is never replaced";
    EXPECT_EQ(readFile(path), R"({"ok":true})");
}

TEST_F(ReplyFilesTest, RefusedPathsWriteNothing)
{
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    TemporaryFolder elsewhere;
    const fs::path target = elsewhere / "target";
    fs::create_symlink(target, m_folder / ("tessellon-runCommand-" + uuid + ".json"));
    fs::create_directories(m_folder / "sub");

    const fs::path refused[] = {
        elsewhere / ("tessellon-runCommand-" + uuid + ".json"),    // outside the folder
        m_folder / "sub" / ("tessellon-runCommand-" + uuid + ".json"), // not directly inside
        m_folder / ".." / ("tessellon-runCommand-" + uuid + ".json"),
        m_folder / ("tessellon-runCommand-" + uuid + ".txt"),       // wrong pattern
        m_folder / ("tessellon-deleteAll-" + uuid + ".json"),
        m_folder / ("tessellon-runCommand-" + std::string(36, 'x') + ".json"),
        m_folder / "settings.json",
        m_folder / ("tessellon-runCommand-" + uuid + ".json"),      // a link is already there
    };
    const auto before = [&] {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::recursive_directory_iterator(m_runtime.path()))
            entries.push_back(entry.path());
        return entries.size();
    }();
    for (const auto& path : refused)
        EXPECT_FALSE(ReplyFiles::write(path, JSONValue::object({{"ok", true}}))) << path;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(m_runtime.path()))
        ++after;
    EXPECT_EQ(after, before);
}

} // namespace

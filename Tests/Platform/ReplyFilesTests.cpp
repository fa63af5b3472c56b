// SPDX-License-Identifier: MIT
#include "Platform/ReplyFiles.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

TEST(UserRuntimeFolder, IsTheVariableElseOurOwnPerUserFolder)
{
    TemporaryFolder root; // stands in for /run/user
    const fs::path own = root / std::to_string(::getuid());
    struct Case {
        const char* variable;
        int mode; // of <root>/<uid>; 0 when it is missing
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        {"/run/elsewhere", 0700, fs::path("/run/elsewhere")},
        {nullptr, 0700, own},
        {"", 0700, own},
        {"relative/path", 0700, own},
        {nullptr, 0755, std::nullopt}, // not private
        {nullptr, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        fs::remove_all(own);
        if (c.mode) {
            fs::create_directory(own);
            ::chmod(own.c_str(), static_cast<mode_t>(c.mode));
        }
        EXPECT_EQ(userRuntimeFolder(c.variable, root.path()), c.folder) << (c.variable ? c.variable : "unset") << " " << c.mode;
    }
    fs::remove_all(own);
    TemporaryFolder target;
    ::chmod(target.path().c_str(), 0700);
    fs::create_directory_symlink(target.path(), own);
    EXPECT_EQ(userRuntimeFolder(nullptr, root.path()), std::nullopt) << "a link is not our folder";
}

// Makes renameat2 fail as it does on a file system without RENAME_NOREPLACE.
void withoutRenameNoReplace()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        std::_Exit(3);
}

TEST_F(ReplyFilesTest, WritesWhereRenamingCannotRefuseToReplace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path path = m_folder / ReplyFiles::newName("runCommand");
    EXPECT_EXIT(
        {
            withoutRenameNoReplace();
            const bool first = ReplyFiles::write(path, JSONValue::object({{"ok", true}}));
            const bool second = ReplyFiles::write(path, JSONValue::object({{"ok", false}}));
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_folder))
                ++entries;
            const bool kept = readFile(path) == R"({"ok":true})";
            fs::remove_all(m_runtime.path());
            std::_Exit(first && !second && kept && entries == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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

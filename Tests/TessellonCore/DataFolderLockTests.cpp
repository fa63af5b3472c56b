// SPDX-License-Identifier: MIT
#include "TessellonCore/DataFolderLock.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tessellon::core::DataFolderLock;
using tessellon::testing::TemporaryFolder;

namespace {

// Takes the lock on a thread without the capabilities that let root open any file for writing, so
// that the lock file's mode counts as it does for any user. Capabilities are a thread's own.
std::unique_ptr<DataFolderLock> lockAsAUser(const fs::path& folder)
{
    std::unique_ptr<DataFolderLock> lock;
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                data[capability / 32].effective &= ~(1u << (capability % 32));
            ::syscall(SYS_capset, &header, data);
        }
        lock = std::make_unique<DataFolderLock>(folder);
    }).join();
    return lock;
}

// What is found where the lock file goes, and what a launch makes of it: the lock taken, held by
// another instance, or a failure that names why (never a launch without the lock).
TEST(DataFolderLock, ALockThatCannotBeTakenIsAFailureNeverALaunchWithoutIt)
{
    enum class Outcome { taken, heldByAnother, failed };
    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> make;
        bool anotherHoldsIt;
        Outcome outcome;
        const char* why;
    } cases[] = {
        {"nothing", [](const fs::path&) {}, false, Outcome::taken, ""},
        {"a lock file held by another", [](const fs::path&) {}, true, Outcome::heldByAnother, ""},
        {"a read-only lock file", [](const fs::path& folder) {
             std::ofstream(folder / DataFolderLock::fileName) << "";
             fs::permissions(folder / DataFolderLock::fileName, fs::perms::owner_read);
         }, false, Outcome::taken, ""},
        {"a read-only lock file held by another", [](const fs::path& folder) {
             fs::permissions(folder / DataFolderLock::fileName, fs::perms::owner_read);
         }, true, Outcome::heldByAnother, ""},
        {"a lock file that may not be read", [](const fs::path& folder) {
             std::ofstream(folder / DataFolderLock::fileName) << "";
             fs::permissions(folder / DataFolderLock::fileName, fs::perms::none);
         }, false, Outcome::failed, "denied"},
        {"a symbolic link to a file", [](const fs::path& folder) {
             std::ofstream(folder.parent_path() / "elsewhere") << "";
             fs::create_symlink(folder.parent_path() / "elsewhere", folder / DataFolderLock::fileName);
         }, false, Outcome::failed, "symbolic link"},
        {"a symbolic link to a file held by another", [](const fs::path& folder) {
             fs::rename(folder / DataFolderLock::fileName, folder.parent_path() / "moved");
             fs::create_symlink(folder.parent_path() / "moved", folder / DataFolderLock::fileName);
         }, true, Outcome::failed, "symbolic link"},
        {"a dangling symbolic link", [](const fs::path& folder) {
             fs::create_symlink(folder.parent_path() / "nowhere", folder / DataFolderLock::fileName);
         }, false, Outcome::failed, "symbolic link"},
        {"a folder", [](const fs::path& folder) { fs::create_directory(folder / DataFolderLock::fileName); },
         false, Outcome::failed, "directory"},
        {"a named pipe", [](const fs::path& folder) {
             ASSERT_EQ(::mkfifo((folder / DataFolderLock::fileName).c_str(), 0600), 0);
         }, false, Outcome::failed, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder root;
        const fs::path folder = root / "Tessellon";
        fs::create_directories(folder);
        std::unique_ptr<DataFolderLock> other;
        if (c.anotherHoldsIt) {
            other = std::make_unique<DataFolderLock>(folder);
            ASSERT_TRUE(other->failure().empty()) << other->failure();
        }
        c.make(folder);
        const auto lock = lockAsAUser(folder);
        EXPECT_EQ(lock->heldByAnother(), c.outcome == Outcome::heldByAnother);
        EXPECT_EQ(lock->failure().empty(), c.outcome != Outcome::failed) << lock->failure();
        EXPECT_NE(lock->failure().find(c.why), std::string::npos) << lock->failure();
    }
}

} // namespace

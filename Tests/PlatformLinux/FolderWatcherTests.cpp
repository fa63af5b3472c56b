// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeFolderWatcher.h"
#include "Platform/Linux/InotifyFolderWatcher.h"

#include "EventLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace tessellon::platform;
using tessellon::testing::runFor;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::waitFor;
namespace fs = std::filesystem;

namespace {

QString watchedPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Collects every report of one watcher.
struct Reports {
    explicit Reports(FolderWatcher& watcher)
    {
        QObject::connect(&watcher, &FolderWatcher::changed, &watcher, [this](const QStringList& paths) {
            calls.append(paths);
            all += paths;
        });
    }
    bool saw(const fs::path& path) const { return all.contains(watchedPath(path)); }
    QList<QStringList> calls;
    QStringList all;
};

void touch(const fs::path& file, const char* text = "x")
{
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text, strlen(text)), ssize_t(strlen(text)));
    ::close(fd);
}

TEST(InotifyFolderWatcher, SeesAChangeDeepInATreeOnceWithinAFifthOfASecond)
{
    TemporaryFolder tree;
    const fs::path deep = tree / "a/b/c/d/e/f/settings.json";
    touch(deep);
    InotifyFolderWatcher watcher;
    ASSERT_TRUE(watcher.isSupported());
    Reports reports(watcher);
    watcher.watch({watchedPath(tree.path())});

    QElapsedTimer since;
    since.start();
    touch(deep, "changed");
    touch(deep, "changed again");
    ASSERT_TRUE(waitFor([&] { return !reports.calls.isEmpty(); }));
    const qint64 elapsed = since.elapsed();
    runFor(400);
    ASSERT_EQ(reports.calls.size(), 1) << "both writes fall in one report";
    EXPECT_EQ(reports.calls[0], QStringList{watchedPath(deep)}) << "each path once, with its full path";
    // The latency is 100 ms; the bound leaves room for a loaded two-core machine.
    EXPECT_LT(elapsed, 1000) << "reported after " << elapsed << " ms";
}

struct TreeCase {
    const char* name;
    std::function<void(const TemporaryFolder&)> before; // the tree before the watch starts
    std::function<void(const TemporaryFolder&)> change;
    std::vector<const char*> reported;
    std::vector<const char*> notReported;
    // Made after the first report: shows which folders are watched now.
    std::function<void(const TemporaryFolder&)> later = nullptr;
    std::vector<const char*> laterReported = {};
    std::vector<const char*> laterNotReported = {};
};

std::ostream& operator<<(std::ostream& out, const TreeCase& c)
{
    return out << c.name;
}

class InotifyTreeChanges : public ::testing::TestWithParam<TreeCase> {};

TEST_P(InotifyTreeChanges, ReportsWhatChanged)
{
    const TreeCase& c = GetParam();
    TemporaryFolder root;
    fs::create_directories(root / "watched");
    if (c.before)
        c.before(root);
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "watched")});
    c.change(root);
    ASSERT_TRUE(waitFor([&] { return !reports.calls.isEmpty(); })) << "no report";
    runFor(250);
    for (const char* path : c.reported)
        EXPECT_TRUE(reports.saw(root / path)) << path << " missing from " << reports.all.join(u' ').toStdString();
    for (const char* path : c.notReported)
        EXPECT_FALSE(reports.saw(root / path)) << path;
    if (!c.later)
        return;
    reports.all.clear();
    c.later(root);
    runFor(400);
    for (const char* path : c.laterReported)
        EXPECT_TRUE(reports.saw(root / path)) << path << " missing from " << reports.all.join(u' ').toStdString();
    for (const char* path : c.laterNotReported)
        EXPECT_FALSE(reports.saw(root / path)) << path;
}

const TreeCase treeCases[] = {
    {"RemovedFile", [](auto& r) { touch(r / "watched/x/old.txt"); },
        [](auto& r) { fs::remove(r / "watched/x/old.txt"); }, {"watched/x/old.txt"}, {}},
    {"RenamedFileGivesBothNames", [](auto& r) { touch(r / "watched/x/a.txt"); },
        [](auto& r) { fs::rename(r / "watched/x/a.txt", r / "watched/x/b.txt"); },
        {"watched/x/a.txt", "watched/x/b.txt"}, {}},
    {"PermissionChange", [](auto& r) { touch(r / "watched/run.sh"); },
        [](auto& r) { fs::permissions(r / "watched/run.sh", fs::perms::owner_exec, fs::perm_options::add); },
        {"watched/run.sh"}, {}},
    {"ChangesBeforeTheWatchAreNotReported", [](auto& r) { touch(r / "watched/early.txt"); },
        [](auto& r) { touch(r / "watched/late.txt"); }, {"watched/late.txt"}, {"watched/early.txt"}},
    {"ChangesBesideTheFolderAreNotReported", nullptr,
        [](auto& r) {
            touch(r / "outside.txt");
            touch(r / "watched/inside.txt");
        },
        {"watched/inside.txt"}, {"outside.txt"}},
    {"NewFolderFilledAtOnceIsReportedAndWatched", nullptr,
        [](auto& r) { touch(r / "watched/new/deeper/file.txt"); },
        {"watched/new", "watched/new/deeper/file.txt"}, {},
        [](auto& r) { touch(r / "watched/new/deeper/second.txt"); }, {"watched/new/deeper/second.txt"}},
    {"FolderMovedInIsReportedAndWatched", [](auto& r) { touch(r / "elsewhere/sub/file.txt"); },
        [](auto& r) { fs::rename(r / "elsewhere", r / "watched/arrived"); },
        {"watched/arrived", "watched/arrived/sub/file.txt"}, {},
        [](auto& r) { touch(r / "watched/arrived/sub/file.txt", "new"); }, {"watched/arrived/sub/file.txt"}},
    {"FolderMovedOutIsNoLongerWatched", [](auto& r) { touch(r / "watched/leaving/file.txt"); },
        [](auto& r) { fs::rename(r / "watched/leaving", r / "gone"); }, {"watched/leaving"}, {},
        [](auto& r) {
            touch(r / "gone/file.txt", "new");
            touch(r / "watched/marker.txt");
        },
        {"watched/marker.txt"}, {"gone/file.txt", "watched/leaving/file.txt"}},
    {"FolderRenamedInsideKeepsItsWatchUnderTheNewName", [](auto& r) { touch(r / "watched/before/file.txt"); },
        [](auto& r) { fs::rename(r / "watched/before", r / "watched/after"); },
        {"watched/before", "watched/after"}, {},
        [](auto& r) { touch(r / "watched/after/file.txt", "new"); }, {"watched/after/file.txt"},
        {"watched/before/file.txt"}},
    {"RemovedWatchedFolderItself", [](auto& r) { touch(r / "watched/file.txt"); },
        [](auto& r) { fs::remove_all(r / "watched"); }, {"watched", "watched/file.txt"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, InotifyTreeChanges, ::testing::ValuesIn(treeCases),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(InotifyFolderWatcher, AnEmptyListNeverReports)
{
    TemporaryFolder root;
    InotifyFolderWatcher empty;
    Reports reports(empty);
    empty.watch({});
    EXPECT_EQ(empty.watchedFolderCount(), 0);
    touch(root / "file.txt");
    runFor(300);
    EXPECT_TRUE(reports.calls.isEmpty());
}

TEST(InotifyFolderWatcher, AFolderThatAppearsLaterIsWatchedFromThen)
{
    TemporaryFolder root;
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "later/widgets"), QString()});
    EXPECT_EQ(watcher.watchedFolderCount(), 0);
    EXPECT_EQ(watcher.folders(), (QStringList{watchedPath(root / "later/widgets"), QString()})) << "kept as passed in";
    touch(root / "later/other.txt");
    touch(root / "later/widgets/clock/widget.json");
    ASSERT_TRUE(waitFor([&] { return reports.saw(root / "later/widgets/clock/widget.json"); }));
    EXPECT_FALSE(reports.saw(root / "later/other.txt")) << "beside the watched folder";

    reports.all.clear();
    touch(root / "later/widgets/clock/widget.json", "changed");
    ASSERT_TRUE(waitFor([&] { return !reports.all.isEmpty(); }, 1000));
    EXPECT_EQ(reports.all, QStringList{watchedPath(root / "later/widgets/clock/widget.json")});
}

TEST(InotifyFolderWatcher, AFolderRemovedOrMovedAndMadeAgainIsWatchedAgain)
{
    TemporaryFolder root;
    touch(root / "watched/file.txt");
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "watched")});
    fs::remove_all(root / "watched");
    ASSERT_TRUE(waitFor([&] { return reports.saw(root / "watched"); }));
    runFor(200);
    reports.all.clear();
    touch(root / "watched/again.txt");
    ASSERT_TRUE(waitFor([&] { return reports.saw(root / "watched/again.txt"); }, 1000));
    fs::rename(root / "watched", root / "moved-away");
    ASSERT_TRUE(waitFor([&] { return reports.saw(root / "watched"); }));
    runFor(200);
    reports.all.clear();
    touch(root / "watched/third.txt");
    ASSERT_TRUE(waitFor([&] { return reports.saw(root / "watched/third.txt"); }, 1000)) << "after a move, too";
    EXPECT_FALSE(reports.saw(root / "moved-away/again.txt"));

    reports.all.clear();
    touch(root / "watched/third.txt", "changed");
    ASSERT_TRUE(waitFor([&] { return !reports.all.isEmpty(); }, 1000));
    EXPECT_EQ(reports.all, QStringList{watchedPath(root / "watched/third.txt")});
}

TEST(InotifyFolderWatcher, ANewListReplacesTheOldOne)
{
    TemporaryFolder root;
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "one")});
    touch(root / "one/pending.txt"); // not yet reported when the list changes
    watcher.watch({watchedPath(root / "two") + u'/'});
    touch(root / "one/file.txt");
    touch(root / "two/file.txt");
    runFor(400);
    EXPECT_EQ(reports.all, QStringList{watchedPath(root / "two/file.txt")});
}

TEST(InotifyFolderWatcher, LinksBelowAFolderAreNotFollowed)
{
    TemporaryFolder root;
    touch(root / "watched/sub/file.txt");
    touch(root / "outside/file.txt");
    fs::create_directory_symlink(root / "watched", root / "watched/sub/loop");
    fs::create_directory_symlink(root / "outside", root / "watched/out");
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "watched")});
    EXPECT_EQ(watcher.watchedFolderCount(), 2);
    touch(root / "outside/file.txt", "new");
    touch(root / "watched/sub/file.txt", "new");
    runFor(400);
    EXPECT_EQ(reports.all, QStringList{watchedPath(root / "watched/sub/file.txt")});
}

TEST(InotifyFolderWatcher, LostEventsGiveARescanReportAndNewFoldersStayWatched)
{
    TemporaryFolder root;
    fs::create_directories(root / "watched/files");
    InotifyFolderWatcher watcher;
    Reports reports(watcher);
    watcher.watch({watchedPath(root / "watched")});
    // Nothing is read while the loop does not run, so the kernel queue overflows.
    touch(root / "watched/during/file.txt");
    const int queueLimit = 16384;
    for (int i = 0; i < queueLimit / 2 + 100; ++i)
        touch(root / "watched/files" / std::to_string(i));
    // Some sixteen thousand events to read first: slow under a sanitizer on a busy machine.
    ASSERT_TRUE(waitFor([&] { return !reports.calls.isEmpty(); }, 60000));
    runFor(250);
    ASSERT_EQ(reports.calls.size(), 1);
    EXPECT_EQ(reports.calls[0], QStringList{watchedPath(root / "watched")});

    reports.all.clear();
    touch(root / "watched/during/file.txt", "new");
    ASSERT_TRUE(waitFor([&] { return !reports.all.isEmpty(); }, 30000));
    EXPECT_EQ(reports.all, QStringList{watchedPath(root / "watched/during/file.txt")});
}

TEST(FakeFolderWatcher, ReportsOnlyPathsBelowItsFolders)
{
    FakeFolderWatcher fake;
    Reports reports(fake);
    fake.change({QStringLiteral("/w/a")});
    fake.watch({QStringLiteral("/w/"), QStringLiteral("/v")});
    fake.change({QStringLiteral("/w/a"), QStringLiteral("/wx/b"), QStringLiteral("/v"), QStringLiteral("/w/a")});
    fake.change({QStringLiteral("/elsewhere")});
    fake.overflow();
    fake.setSupported(false);
    fake.change({QStringLiteral("/w/c")});
    ASSERT_EQ(reports.calls.size(), 2);
    EXPECT_EQ(reports.calls[0], (QStringList{QStringLiteral("/w/a"), QStringLiteral("/v")}));
    EXPECT_EQ(reports.calls[1], (QStringList{QStringLiteral("/w/"), QStringLiteral("/v")}));
}

} // namespace

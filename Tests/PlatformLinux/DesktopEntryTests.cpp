// SPDX-License-Identifier: MIT
#include "Platform/Xdg/DesktopEntry.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessellon::platform;

namespace {

struct ExecCase {
    const char* name;
    const char* exec; // as written in the file
    std::vector<const char*> targets;
    std::optional<std::vector<const char*>> command;
};

std::ostream& operator<<(std::ostream& out, const ExecCase& c)
{
    return out << c.name;
}

class DesktopEntryExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, SplitsAndExpands)
{
    const ExecCase& c = GetParam();
    const QByteArray text = QByteArray("[Desktop Entry]\nName=Notes\nName[de]=Notizen\nIcon=notes\nExec=") + c.exec
        + "\n[Desktop Action New]\nExec=other\n";
    const DesktopEntry entry = DesktopEntry::parse(text, QStringLiteral("/apps/notes.desktop"));
    QList<QUrl> targets;
    for (const char* target : c.targets)
        targets << QUrl(QString::fromUtf8(target));
    const auto command = entry.command(targets, QStringLiteral("de_AT.UTF-8"));
    if (!c.command) {
        EXPECT_FALSE(command.has_value()) << command->join(u'|').toStdString();
        return;
    }
    ASSERT_TRUE(command.has_value());
    QStringList expected;
    for (const char* word : *c.command)
        expected << QString::fromUtf8(word);
    EXPECT_EQ(*command, expected);
}

const ExecCase execCases[] = {
    {"ListOfUrls", "notes %U", {"https://a.example/x?y=1", "file:///tmp/a b.txt"},
        std::vector{"notes", "https://a.example/x?y=1", "/tmp/a b.txt"}},
    {"FileCodeTakesOnlyLocalFiles", "notes %F", {"https://a.example/", "file:///tmp/one"}, std::vector{"notes", "/tmp/one"}},
    {"SingleFileTakesTheFirst", "notes --open %f", {"file:///tmp/one", "file:///tmp/two"},
        std::vector{"notes", "--open", "/tmp/one"}},
    {"MissingTargetDropsTheWord", "notes %u --new", {}, std::vector{"notes", "--new"}},
    {"QuotedWordsKeepSpacesAndEscapes", R"("/opt/My Notes/notes" --title "a \"b\" \\$HOME \`x\`")", {},
        std::vector{"/opt/My Notes/notes", "--title", R"(a "b" $HOME `x`)"}},
    {"StringEscapesComeFirst", R"(notes\sfirst "back\\\\slash")", {}, std::vector{"notes", "first", R"(back\slash)"}},
    {"IconNameAndEntryPath", "notes %i --class=%c %k 100%%", {},
        std::vector{"notes", "--icon", "notes", "--class=Notizen", "/apps/notes.desktop", "100%"}},
    {"DeprecatedCodesAreDropped", "notes %d %D %n %N %v %m", {}, std::vector{"notes"}},
    {"ShellSyntaxStaysLiteral", "notes;rm -rf ~ $(id) | cat > /tmp/x &", {},
        std::vector{"notes;rm", "-rf", "~", "$(id)", "|", "cat", ">", "/tmp/x", "&"}},
    {"OpenQuoteIsRefused", R"(notes "unterminated)", {}, std::nullopt},
    {"EmptyExecIsRefused", "", {}, std::nullopt},
    {"OnlyACodeIsRefused", "%f", {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopEntryExec, ::testing::ValuesIn(execCases),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DesktopEntry, PicksTheBestLocalizedValue)
{
    const DesktopEntry entry = DesktopEntry::parse("# comment\n[Desktop Entry]\nName=Files\nName[sr]=Datoteke sr\n"
                                                   "Name[sr@latin]=Datoteke latin\nName[pt_BR]=Arquivos\n"
                                                   "Keywords=a\\;b;c;\nNoDisplay=True\nHidden=true\n");
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"", "Files"},
        {"C.UTF-8", "Files"},
        {"sr_RS.UTF-8@latin", "Datoteke latin"},
        {"sr_RS.UTF-8", "Datoteke sr"},
        {"pt_BR.UTF-8", "Arquivos"},
        {"pt_PT.UTF-8", "Files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry.localized(QStringLiteral("Name"), QString::fromUtf8(c.locale)), QString::fromUtf8(c.name)) << c.locale;
    EXPECT_EQ(entry.list(QStringLiteral("Keywords")), (QStringList{QStringLiteral("a;b"), QStringLiteral("c")}));
    EXPECT_FALSE(entry.boolean(QStringLiteral("NoDisplay"))) << "only the exact word true counts";
    EXPECT_TRUE(entry.boolean(QStringLiteral("Hidden")));
}

TEST(DesktopEntry, ListsSplitAtUnescapedSemicolons)
{
    const struct {
        const char* value;
        QStringList items;
    } cases[] = {
        {R"(a;b;c)", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {R"(a;b;)", {QStringLiteral("a"), QStringLiteral("b")}},
        {R"(a\;b;)", {QStringLiteral("a;b")}},
        // An escaped backslash before a separator: the item ends with a backslash.
        {R"(a\\;b;)", {QStringLiteral("a\\"), QStringLiteral("b")}},
        {R"(a;;b)", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {R"(x\sy;tab\there)", {QStringLiteral("x y"), QStringLiteral("tab\there")}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const DesktopEntry entry = DesktopEntry::parse(QByteArray("[Desktop Entry]\nKeywords=") + c.value + '\n');
        EXPECT_EQ(entry.list(QStringLiteral("Keywords")), c.items) << c.value;
    }
    // A plain string keeps its semicolons.
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=a\\;b;c\n").string(QStringLiteral("Name")), QStringLiteral("a;b;c"));
}

TEST(DesktopEntry, OnlyTheMainGroupCounts)
{
    const DesktopEntry entry = DesktopEntry::parse("[Desktop Action Edit]\nExec=evil\n[Desktop Entry]\nExec=good\n"
                                                   "Exec=second\n[Desktop Entry]\nExec=third\n");
    EXPECT_EQ(entry.string(QStringLiteral("Exec")), QStringLiteral("good"));
}

} // namespace

// An entry swapped for a named pipe between a look at it and the read (any program of the user's
// may write to ~/.local/share/applications): the reader never waits for a writer. One pipe is
// linked in again and again, so a reader held on it can be let go and the test end.
TEST(DesktopEntry, AnEntrySwappedForAPipeNeverHoldsTheReader)
{
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    const auto entry = root / "swapped.desktop";
    const auto pipe = root / ".pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto putRegular = [&] {
        std::ofstream(root / ".regular") << "[Desktop Entry]\nName=Swapped\nExec=swapped\n";
        std::filesystem::rename(root / ".regular", entry);
    };
    putRegular();
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) {
            putRegular();
            if (::link(pipe.c_str(), (root / ".linked").c_str()) != 0)
                continue;
            std::filesystem::rename(root / ".linked", entry);
        }
        putRegular();
    });
    std::atomic<int> loads = 0;
    std::atomic<int> read = 0;
    auto reader = std::async(std::launch::async, [&] {
        const QString path = QString::fromStdString(entry.string());
        for (const auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until; ++loads) {
            if (const auto loaded = DesktopEntry::load(path); loaded && loaded->string(QStringLiteral("Name")) == QStringLiteral("Swapped"))
                ++read;
        }
    });
    const bool ended = reader.wait_for(30s) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!ended) {
        // A writer's open lets the held reader go.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    reader.wait();
    EXPECT_TRUE(ended) << "the reader waited for a writer on the pipe after " << loads << " loads";
    EXPECT_GT(read, 0) << "the regular entry was never read";
}

// An entry that links to a terminal, a pipe or a regular file, read by a process that leads its
// session (the application started by a window manager's exec or as a user service): a terminal
// never becomes its controlling terminal (a ^C on it would end the application) and neither it nor
// a pipe is read; a link to a regular file still is. The pty is held open here, as a user's script
// holding it would.
TEST(DesktopEntry, AnEntryThatLinksToATerminalOrAPipeIsRefusedAndTakesNoTerminal)
{
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::filesystem::path terminal = ::ptsname(master);
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    std::ofstream(root / "real.desktop") << "[Desktop Entry]\nName=Real\nExec=real\n";

    const struct {
        const char* name;
        std::filesystem::path target;
        const char* expected;
    } cases[] = {
        {"terminal.desktop", terminal, "refused no-terminal"},
        {"pipe.desktop", root / "pipe", "refused no-terminal"},
        {"linked.desktop", root / "real.desktop", "read no-terminal"},
    };
    QStringList paths;
    for (const auto& c : cases) {
        std::filesystem::create_symlink(c.target, root / c.name);
        paths << QString::fromStdString((root / c.name).string());
    }
    QProcess reader;
    reader.start(QStringLiteral(TESSELLON_ENTRY_READER_PROBE), paths);
    ASSERT_TRUE(reader.waitForStarted());
    const bool ended = reader.waitForFinished(30000);
    if (!ended) {
        // A writer's open lets a reader held on the pipe go.
        const int writer = ::open((root / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        reader.waitForFinished(30000);
    }
    ::close(master);
    ASSERT_TRUE(ended) << "the reader waited on the pipe";
    EXPECT_EQ(reader.exitCode(), 0);
    const QList<QByteArray> lines = reader.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i)].toStdString(), cases[i].expected) << cases[i].name;
}

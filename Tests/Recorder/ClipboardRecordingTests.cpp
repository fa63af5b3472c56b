// SPDX-License-Identifier: MIT
// Copies on a real X server, recorded into a real database: what the database file and its log
// hold after owners that are slow, hand over, hide their marker or belong to a private application
// in front of which the user no longer is; and what the shipped clipboard widget keeps of them.
#include "ClipboardOwnerProcess.h"
#include "XSession.h"

#include "IslandSpec/Document.h"
#include "IslandSpec/Reader.h"
#include "Platform/ApplicationIds.h"
#include "Platform/Defaults.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Connection.h"
#include "Recorder/ActivityRecording.h"
#include "Recorder/DesktopSources.h"
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/JSONValue.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace tessellon::recorder {
namespace {

using Kind = core::Event::Kind;
using testing::ClipboardOwnerProcess;
using testing::waitFor;

platform::WindowInfo window(quint64 id, const char* app, qint64 pid, const char* title)
{
    return platform::WindowInfo{id, QString::fromUtf8(title), QString::fromUtf8(app), pid, QRect(0, 0, 400, 300), false};
}

// The process id a shell wrote to `file`, once it has; 0 when it did not in time.
long writtenPid(const QString& file)
{
    long pid = 0;
    waitFor([&] {
        QFile written(file);
        if (written.open(QIODevice::ReadOnly))
            pid = written.readAll().trimmed().toLong();
        return pid > 0;
    }, 20s);
    return pid;
}

// Whether the window manager lists a window of this class (_NET_CLIENT_LIST).
bool listsWindowOfClass(const std::string& windowClass)
{
    std::string list, found;
    testing::XSession::instance().run({"xprop", "-root", "_NET_CLIENT_LIST"}, &list);
    testing::XSession::instance().run({"xdotool", "search", "--class", "^" + windowClass + "$"}, &found);
    std::istringstream ids(found);
    for (std::string id; ids >> id;) {
        std::ostringstream hex;
        hex << "0x" << std::hex << std::stoul(id);
        if (list.find(hex.str() + ",") != std::string::npos || list.find(hex.str() + "\n") != std::string::npos)
            return true;
    }
    return false;
}

// The system Python's program, as /proc names it (python3.11).
QString pythonId()
{
    return QFileInfo(QStringLiteral(TESSELLON_SYSTEM_PYTHON)).canonicalFilePath().section(QLatin1Char('/'), -1);
}

class ClipboardRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_X_SESSION();
        ASSERT_TRUE(folder.isValid());
        for (const auto& [id, windowClass] :
            {std::pair{"org.telegram.desktop", "TelegramDesktop"}, std::pair{"xterm", "XTerm"}, std::pair{"chromium", "Chromium"}}) {
            QFile entry(folder.filePath(QString::fromUtf8(id) + QStringLiteral(".desktop")));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(QByteArray("[Desktop Entry]\nName=") + id + "\nExec=" + id + "\nStartupWMClass=" + windowClass + "\n");
        }
        // Debian's Python ships an entry that starts it by its versioned name.
        QFile python(folder.filePath(pythonId() + QStringLiteral(".desktop")));
        ASSERT_TRUE(python.open(QIODevice::WriteOnly));
        python.write("[Desktop Entry]\nName=Python\nExec=" + pythonId().toUtf8() + "\n");
        python.close();
        ids = std::make_unique<platform::ApplicationIds>(QStringList{folder.path()});
        clipboard = std::make_unique<platform::x11::X11Clipboard>(*ids);
        ASSERT_TRUE(clipboard->isSupported());
        database = std::filesystem::path(folder.filePath(QStringLiteral("activity.sqlite")).toStdString());
        windows.open(window(1, "xterm", 100, "~ build"));
        windows.focus(1);
        makeRecording();
        recording->start(std::string("dev"), true);
    }
    void makeRecording()
    {
        recording = std::make_unique<ActivityRecording>(
            RecordingPlatform{keys, pointer, idle, *clipboard, windows, session, &applications, nullptr,
                [] { return std::make_unique<platform::FakeAccessibility>(); }},
            defaults, database);
    }

    // A GTK program that copies its first argument, writes its process id to the file its second
    // names, and ends on SIGTERM through GTK's main loop, which hands the copy to a clipboard
    // manager as GTK programs do.
    QString gtkCopier() const
    {
        const QString script = folder.filePath(QStringLiteral("copier.py"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("import os, signal, sys\nimport gi\ngi.require_version('Gdk', '3.0')\ngi.require_version('Gtk', '3.0')\n"
                       "from gi.repository import Gdk, GLib, Gtk\n"
                       "Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)\n"
                       "open(sys.argv[2], 'w').write(str(os.getpid()))\n"
                       "GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)\n"
                       "GLib.timeout_add(60000, Gtk.main_quit)\nGtk.main()\n");
        }
        return script;
    }
    // Ends a process that owns the clipboard, and waits until it is gone from it: a clipboard that
    // starts while an owner leaves takes the next copy for one that may offer the leaving one's.
    static void end(long owner)
    {
        ::kill(pid_t(owner), SIGTERM);
        platform::x11::X11Connection x;
        EXPECT_TRUE(waitFor([&] {
            auto* reply = xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), x.atom("CLIPBOARD")), nullptr);
            const bool none = reply && reply->owner == XCB_NONE;
            std::free(reply);
            return none;
        }, 10s));
    }
    // Waits until the clipboard has read a change after `after` that `done` accepts, then writes
    // everything recorded so far.
    bool awaitRead(quint64 after, const std::function<bool(const platform::ClipboardContent&)>& done)
    {
        quint64 change = 0;
        const bool read = waitFor([&] {
            const auto content = clipboard->current();
            change = content.changeCount;
            return content.changeCount > after && done(content);
        }, 6s);
        // Its report reaches the recording.
        waitFor([&] { return recording->clipboardChangeHandled() >= change; }, 6s);
        recording->flush();
        return read;
    }
    // The database's file and its write-ahead log, byte for byte.
    std::string storedBytes() const
    {
        std::string bytes;
        for (const char* suffix : {"", "-wal", "-journal"}) {
            QFile file(QString::fromStdString(database.string()) + QString::fromLatin1(suffix));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().toStdString();
        }
        return bytes;
    }
    std::vector<core::Event> copies() const
    {
        auto all = core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max());
        std::erase_if(all, [](const core::Event& event) { return event.kind != Kind::clipboardCopy; });
        return all;
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::ApplicationIds> ids;
    std::unique_ptr<platform::x11::X11Clipboard> clipboard;
    std::filesystem::path database;
    platform::Defaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    platform::FakeIdleTime idle;
    platform::FakeWindowTracker windows;
    platform::FakeSession session;
    platform::FakeApplications applications;
    std::unique_ptr<ActivityRecording> recording;
};

// The user copies in a messenger (a private application) whose owner answers late, and switches
// to a terminal before the answer: the copy is still the messenger's, and nothing of it is kept.
TEST_F(ClipboardRecording, AMessengerCopyReadAfterASwitchIsNotKept)
{
    const std::pair<int, int> timings[] = {{150, 50}, {300, 120}, {450, 200}, {600, 80}}; // answer, switch (ms)
    int round = 0;
    for (const auto& [answerMs, switchMs] : timings) {
        SCOPED_TRACE(answerMs);
        const std::string secret = "meet at nine, door code 4417" + std::to_string(round++);
        const auto before = clipboard->current().changeCount;
        ClipboardOwnerProcess messenger(
            {"--class", "telegram-desktop,TelegramDesktop", "--text", secret, "--delay", "TARGETS:" + std::to_string(answerMs), "--wait"});
        const auto shown = messenger.await("shown");
        ASSERT_TRUE(shown);
        windows.open(window(2, "org.telegram.desktop", std::stol(*shown), "Telegram"));
        windows.focus(2);
        messenger.own();
        ASSERT_TRUE(messenger.owned());
        waitFor([] { return false; }, std::chrono::milliseconds(switchMs));
        windows.focus(1);
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(secret); }));
        EXPECT_TRUE(copies().empty());
        EXPECT_EQ(storedBytes().find(secret), std::string::npos);
        windows.close(2);
    }
}

// A slow owner loses the clipboard to a password manager during the read, or a password manager
// answers its marker late: the secret reaches neither the database nor its log.
TEST_F(ClipboardRecording, ASecretBehindASlowOwnerOrALateMarkerIsNotKept)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string secret = "correct horse battery " + std::to_string(round);
        auto before = clipboard->current().changeCount;
        {
            // Answers within the wait, well after the password manager took over.
            ClipboardOwnerProcess slow({"--text", "slow words", "--delay", "TARGETS:800"});
            ClipboardOwnerProcess vault({"--text", secret, "--hint", "secret", "--delay", "TARGETS:300", "--wait"});
            ASSERT_TRUE(slow.owned());
            ASSERT_TRUE(slow.await("request TARGETS"));
            vault.own();
            ASSERT_TRUE(vault.owned());
            ASSERT_TRUE(awaitRead(before, [](const auto& content) { return content.isConcealed; }));
        }
        before = clipboard->current().changeCount;
        {
            ClipboardOwnerProcess vault({"--text", secret, "--hint", "secret", "--delay", "x-kde-passwordManagerHint:1500"});
            ASSERT_TRUE(vault.owned());
            ASSERT_TRUE(awaitRead(before, [](const auto&) { return true; }));
        }
        const auto bytes = storedBytes();
        EXPECT_EQ(bytes.find(secret), std::string::npos);
        EXPECT_EQ(bytes.find("slow words"), std::string::npos);
        const auto stored = copies();
        ASSERT_FALSE(stored.empty());
        for (const auto& copy : stored) {
            EXPECT_TRUE(copy.payload.count("concealed"));
            EXPECT_FALSE(copy.payload.count("text"));
        }
    }
}

// xclip connects, takes the clipboard, forks and its parent ends: the process the server names for
// the owner is gone, or soon is, and its line of parents with it. Run in a messenger's terminal (a
// private application) while a normal window is in front, its copy is never filed under the front
// window with its text: it is the terminal's (not kept) while its parent can still be read, and
// no one's, without its text, once it can't.
TEST_F(ClipboardRecording, AnXclipCopyFromAPrivateTerminalIsNeverTheFrontWindows)
{
    REQUIRE_X_SESSION("xterm", "xclip");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string secret = "pin " + std::to_string(4000 + round) + " for the vault";
        const auto before = clipboard->current().changeCount;
        testing::BackgroundProcess terminal({QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString(), "-class", "TelegramDesktop", "-e", "sh", "-c",
            "printf %s '" + secret + "' | xclip -selection clipboard; sleep 60"});
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(secret); }));
        EXPECT_EQ(storedBytes().find(secret), std::string::npos);
        for (const auto& copy : copies()) {
            EXPECT_NE(copy.appBundle, std::optional<std::string>("xterm"));
            EXPECT_FALSE(copy.payload.count("text"));
        }
    }
    // In a normal terminal, an xclip that stays in the foreground is the terminal's: its copy is
    // recorded with its text. It copies once the terminal's window is listed (before, the terminal
    // may be a private one: see the next test).
    const auto before = clipboard->current().changeCount;
    const std::string go = folder.filePath(QStringLiteral("go")).toStdString();
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    testing::BackgroundProcess terminal({QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString(), "-class", "XTerm", "-e", "sh", "-c",
        "read go < '" + go + "'; printf %s 'release notes' | xclip -quiet -selection clipboard; sleep 60"});
    ASSERT_TRUE(waitFor([] { return listsWindowOfClass("XTerm"); }, 20s));
    int writer = -1;
    ASSERT_TRUE(waitFor([&] { return (writer = ::open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20s));
    ASSERT_EQ(::write(writer, "go\n", 3), 3);
    ::close(writer);
    ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QStringLiteral("release notes"); }));
    const auto stored = copies();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().appBundle, std::optional<std::string>("xterm"));
    EXPECT_EQ(stored.back().payload.at("text"), core::JSONValue("release notes"));
}

// A copy made under a program with a display connection whose window the window manager does not
// list yet (a terminal whose first command copies while its window is still being mapped) is no
// one's and keeps no text: that program may be a private one, and the application of a process
// above it (here the test's own) would be a guess.
TEST_F(ClipboardRecording, ACopyUnderAProgramWhoseWindowIsNotListedYetKeepsNoText)
{
    const std::string secret = "pin 5150 for the vault";
    const auto before = clipboard->current().changeCount;
    ClipboardOwnerProcess owner({"--text", secret, "--class", "TelegramDesktop,TelegramDesktop", "--unlisted", "--in-child"});
    ASSERT_TRUE(owner.owned());
    ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(secret); }));
    EXPECT_EQ(storedBytes().find(secret), std::string::npos);
    const auto stored = copies();
    ASSERT_FALSE(stored.empty());
    EXPECT_FALSE(stored.back().payload.count("text"));
}

// parcellite, with its default settings, takes the clipboard back as soon as its owner leaves and
// offers the copy again. xclip and xsel copy in a messenger's terminal (a private application) and
// end once their copy was read: what parcellite offers again is never stored, nor is parcellite the
// source of a normal terminal's copy it takes back, which is still recorded.
TEST_F(ClipboardRecording, AClipboardManagerTakingBackAPrivateCopyStoresNothingOfIt)
{
    REQUIRE_X_SESSION("xterm", "xclip", "xsel", "parcellite");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string at = home.path().toStdString();
    testing::BackgroundProcess manager({QStandardPaths::findExecutable(QStringLiteral("parcellite")).toStdString(), "-n"},
        {"HOME=" + at, "XDG_CONFIG_HOME=" + at + "/config", "XDG_DATA_HOME=" + at + "/data", "XDG_CACHE_HOME=" + at + "/cache"});
    const auto terminal = QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString();
    // A copy that parcellite takes back once its owner ends, read after change `read` (the owner's).
    const auto takenBack = [&](quint64 read, const std::string& text) {
        return awaitRead(read, [&](const auto& content) { return content.text == QString::fromStdString(text); });
    };
    // parcellite polls the clipboard: a probe answers it (and us) before it ends.
    bool running = false;
    for (int attempt = 0; attempt < 10 && !running; ++attempt) {
        const auto before = clipboard->current().changeCount;
        const std::string probe = "parcellite probe " + std::to_string(attempt);
        auto owner = std::make_unique<ClipboardOwnerProcess>(std::vector<std::string>{"--text", probe});
        ASSERT_TRUE(owner->owned());
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(probe); }));
        // Ours, then parcellite's once it runs.
        ASSERT_TRUE(owner->await("answered UTF8_STRING"));
        if (!owner->await("answered UTF8_STRING", 3000))
            continue;
        const auto left = clipboard->current().changeCount;
        owner.reset();
        running = awaitRead(left, [&](const auto& content) { return content.text == QString::fromStdString(probe); });
    }
    ASSERT_TRUE(running) << "parcellite never took the clipboard back";

    // Each copy ends once parcellite has read it: xclip after the requests it answers (ours and
    // parcellite's polls), xsel when ended once parcellite's history holds its text.
    const std::string xclip = "xclip -quiet -loops 6 -selection clipboard";
    const std::string xsel = "xsel --nodetach --clipboard --input";
    const auto inHistory = [&](const std::string& text) {
        QFile history(home.filePath(QStringLiteral("data/parcellite/history")));
        return history.open(QIODevice::ReadOnly) && history.readAll().contains(QByteArray::fromStdString(text));
    };
    // A normal terminal's copy.
    const std::string go = folder.filePath(QStringLiteral("go")).toStdString();
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    testing::BackgroundProcess normal({terminal, "-class", "XTerm", "-e", "sh", "-c",
        "read go < '" + go + "'; printf %s 'release notes' | " + xclip + "; sleep 60"});
    ASSERT_TRUE(waitFor([] { return listsWindowOfClass("XTerm"); }, 20s));
    auto before = clipboard->current().changeCount;
    int writer = -1;
    ASSERT_TRUE(waitFor([&] { return (writer = ::open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20s));
    ASSERT_EQ(::write(writer, "go\n", 3), 3);
    ::close(writer);
    ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QStringLiteral("release notes"); }));
    ASSERT_TRUE(takenBack(clipboard->current().changeCount, "release notes"));

    for (const auto& [name, command] : {std::pair{"xclip", xclip}, std::pair{"xsel", xsel}}) {
        SCOPED_TRACE(name);
        const std::string secret = std::string("statement 0815 for ") + name;
        const QString pidFile = folder.filePath(QString::fromUtf8(name) + QStringLiteral(".pid"));
        before = clipboard->current().changeCount;
        testing::BackgroundProcess messenger({terminal, "-class", "TelegramDesktop", "-e", "sh", "-c",
            "printf %s '" + secret + "' | " + command + " & echo $! > '" + pidFile.toStdString() + "'; wait; sleep 60"});
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(secret); }));
        const auto read = clipboard->current().changeCount;
        if (command == xsel) {
            ASSERT_TRUE(waitFor([&] { return inHistory(secret); }, 20s));
            ::kill(pid_t(writtenPid(pidFile)), SIGTERM);
        }
        ASSERT_TRUE(takenBack(read, secret));
        EXPECT_EQ(storedBytes().find(secret), std::string::npos);
    }
    const auto stored = copies();
    bool normalKept = false;
    for (const auto& copy : stored) {
        EXPECT_NE(copy.appBundle, std::optional<std::string>("parcellite"));
        if (copy.payload.count("text") && copy.payload.at("text") == core::JSONValue("release notes"))
            normalKept = copy.appBundle == std::optional<std::string>("xterm");
    }
    EXPECT_TRUE(normalKept);
    EXPECT_EQ(storedBytes().find("statement 0815"), std::string::npos);
    end(manager.pid());
}

// A helper that a private terminal's command left behind, detached (its parent gone, no window up
// its line), copies with GTK: its program (python3) is no source, and its copy keeps no text.
TEST_F(ClipboardRecording, ACopyWithNoWindowUpItsLineIsOfNoApplication)
{
    REQUIRE_X_SESSION("xterm");
    const QString script = gtkCopier();
    const std::string secret = "detached pin 7781";
    const QString pidFile = folder.filePath(QStringLiteral("helper.pid"));
    const auto before = clipboard->current().changeCount;
    testing::BackgroundProcess messenger({QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString(), "-class",
        "TelegramDesktop", "-e", "sh", "-c",
        "(setsid " TESSELLON_SYSTEM_PYTHON " '" + script.toStdString() + "' '" + secret + "' '" + pidFile.toStdString() + "' </dev/null >/dev/null 2>&1 &); sleep 60"});
    ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(secret); }));
    const long helper = writtenPid(pidFile);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(storedBytes().find(secret), std::string::npos);
    const auto stored = copies();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().appBundle, std::nullopt);
    EXPECT_FALSE(stored.back().payload.count("text"));
    end(helper);
}

// GTK hands a program's copy to the owner of CLIPBOARD_MANAGER as the program ends (SAVE_TARGETS),
// and that manager offers it again once the program has left. A GTK program's copy in a messenger's
// terminal (a private application) handed over so is never stored; one in a normal terminal is
// still recorded, under the terminal, never under the manager.
TEST_F(ClipboardRecording, ACopyHandedToTheClipboardManagerStaysAsPrivateAsItWas)
{
    REQUIRE_X_SESSION("xterm");
    ClipboardOwnerProcess manager({"--saves"});
    const auto terminal = QStandardPaths::findExecutable(QStringLiteral("xterm")).toStdString();
    const std::string copier = "'" TESSELLON_SYSTEM_PYTHON "' '" + gtkCopier().toStdString() + "'";
    struct Case {
        const char* windowClass;
        std::string text;
        bool kept;
    };
    const Case cases[] = {{"TelegramDesktop", "statement 0815 handed over", false}, {"XTerm", "release notes handed over", true}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowClass);
        const QString pidFile = folder.filePath(QStringLiteral("copier%1.pid").arg(round));
        const std::string go = folder.filePath(QStringLiteral("go%1").arg(round++)).toStdString();
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        testing::BackgroundProcess shell({terminal, "-class", c.windowClass, "-e", "sh", "-c",
            "read go < '" + go + "'; " + copier + " '" + c.text + "' '" + pidFile.toStdString() + "'; sleep 60"});
        // The copy is made once the terminal's window is listed: before, any terminal may be a private one.
        ASSERT_TRUE(waitFor([&] { return listsWindowOfClass(c.windowClass); }, 20s));
        auto before = clipboard->current().changeCount;
        int writer = -1;
        ASSERT_TRUE(waitFor([&] { return (writer = ::open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20s));
        ASSERT_EQ(::write(writer, "go\n", 3), 3);
        ::close(writer);
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(c.text); }));
        before = clipboard->current().changeCount;
        ::kill(pid_t(writtenPid(pidFile)), SIGTERM);
        ASSERT_TRUE(manager.await("saved"));
        ASSERT_TRUE(manager.owned());
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(c.text); }));
        const auto bytes = storedBytes();
        EXPECT_EQ(bytes.find(c.text) != std::string::npos, c.kept);
        const auto stored = copies();
        ASSERT_FALSE(stored.empty());
        if (c.kept) {
            ASSERT_GE(stored.size(), 2u);
            for (const auto& copy : {stored[stored.size() - 2], stored.back()}) {
                EXPECT_EQ(copy.appBundle, std::optional<std::string>("xterm"));
                EXPECT_EQ(copy.payload.at("text"), core::JSONValue(c.text));
            }
        } else {
            EXPECT_FALSE(stored.back().payload.count("text"));
            EXPECT_EQ(stored.back().appBundle, std::nullopt);
        }
    }
    EXPECT_EQ(storedBytes().find("statement 0815"), std::string::npos);
    end(manager.pid());
}

// The shipped clipboard widget over the recording, wired as the application wires them (the
// widgets hear of a copy before the recording judges it): its script keeps what the recording
// keeps and never reads a copy the recording withholds: one made in a private browser window, the
// same text copied again elsewhere, with recording on or off; nor does a refresh (after Clear)
// while such a copy is on the clipboard.
TEST_F(ClipboardRecording, TheClipboardWidgetReadsNoCopyTheRecordingWithholds)
{
    REQUIRE_X_SESSION("xclip", "jq");
    const std::filesystem::path widget = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets/library/clipboard";
    const auto storage = widgets::ScriptRunner::storageFolder(widget);
    std::filesystem::remove_all(storage);
    recording.reset();
    widgets::WatchFacilities facilities;
    facilities.clipboard = clipboard.get();
    facilities.clipboardMayBeRead = [this](std::uint64_t changeCount) { return recording->copyMayBeRead(changeCount); };
    widgets::WatchSources sources(facilities);
    makeRecording();
    QObject::connect(recording.get(), &ActivityRecording::copyJudged, &sources, [&sources](quint64 changeCount) { sources.clipboardJudged(changeCount); });
    recording->start(std::string("dev"), true);
    const auto document = spec::parseDocument(R"({"script": "clip.sh", "on": ["clipboard"], "as": "clips"})");
    const auto watch = spec::Watch::read(spec::Reader(document));
    sources.update({{watch, widget}});
    sources.setNeeded({{watch, false}});

    const auto clips = [&] {
        const auto found = sources.values().find("clips");
        return found == sources.values().end() ? core::JSONValue() : found->second;
    };
    const auto history = [&] {
        QFile file(QString::fromStdString((storage / "history.json").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    const auto settled = [&] { return waitFor([&] { return sources.running().empty(); }, 10s); };
    std::vector<std::unique_ptr<ClipboardOwnerProcess>> owners;
    quint64 windowId = 10;
    // Copies the text in a new window of that class, in front, and waits until the widget is done with it.
    const auto copyIn = [&](const std::string& windowClass, const char* app, const char* title, const std::string& text) {
        const auto before = clipboard->current().changeCount;
        owners.push_back(std::make_unique<ClipboardOwnerProcess>(std::vector<std::string>{"--class", windowClass, "--text", text, "--wait"}));
        const auto shown = owners.back()->await("shown");
        ASSERT_TRUE(shown);
        windows.open(window(++windowId, app, std::stol(*shown), title));
        windows.focus(windowId);
        owners.back()->own();
        ASSERT_TRUE(owners.back()->owned());
        ASSERT_TRUE(awaitRead(before, [&](const auto& content) { return content.text == QString::fromStdString(text); }));
        ASSERT_TRUE(settled());
    };
    const auto incognito = [&](const std::string& text) { copyIn("chromium,Chromium", "chromium", "New Tab - Chromium (Incognito)", text); };
    const auto terminal = [&](const std::string& text) { copyIn("xterm,XTerm", "xterm", "~ notes", text); };
    const auto freshOf = [](const core::JSONValue& value) {
        const auto* fresh = value["fresh"];
        return fresh && fresh->string() ? *fresh->string() : std::string();
    };

    incognito("incognito words 1");
    EXPECT_EQ(history().find("incognito words"), std::string::npos);
    EXPECT_EQ(freshOf(clips()), "") << "nothing is announced as copied";

    terminal("release notes");
    EXPECT_NE(history().find("release notes"), std::string::npos);
    EXPECT_NE(freshOf(clips()), "") << "\"Copied\" is announced";

    // Clear while the private copy is on the clipboard: the refresh shows the empty history.
    const auto shownBefore = clips().write();
    incognito("incognito words 2");
    EXPECT_EQ(clips().write(), shownBefore) << "the script did not run";
    std::ofstream(storage / "history.json") << "[]\n";
    sources.run("clips");
    ASSERT_TRUE(settled());
    EXPECT_EQ(history().find("incognito words"), std::string::npos);
    const auto cleared = clips();
    const auto* count = cleared["count"];
    EXPECT_TRUE(count && *count == core::JSONValue(0)) << "the refresh ran";

    // A text withheld once stays withheld wherever it is copied again.
    terminal("incognito words 1");
    EXPECT_EQ(history().find("incognito words"), std::string::npos);

    // Switched off, the recording stores nothing but still judges each copy.
    defaults.setBool(QStringLiteral("recordsActivity"), false);
    incognito("incognito words 3");
    EXPECT_EQ(history().find("incognito words"), std::string::npos);
    terminal("meeting at four");
    EXPECT_NE(history().find("meeting at four"), std::string::npos);
    EXPECT_NE(freshOf(clips()), "");
    EXPECT_EQ(storedBytes().find("incognito words"), std::string::npos);
}

TEST_F(ClipboardRecording, APictureIsRecordedWithItsSize)
{
    const auto before = clipboard->current().changeCount;
    ClipboardOwnerProcess picture({"--data", "image/png:1200"});
    ASSERT_TRUE(picture.owned());
    ASSERT_TRUE(awaitRead(before, [](const auto&) { return true; }));
    const auto stored = copies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].payload.at("bytes"), core::JSONValue(1200));
    EXPECT_EQ(stored[0].payload.at("types"), core::JSONValue::array({"image/png"}));
    EXPECT_FALSE(stored[0].payload.count("text"));
    // The owner is a windowless child of this process, whose own window (the X session's probe)
    // the server tells is its: the copy is this process's own, not the front window's.
    EXPECT_EQ(stored[0].appBundle, ownApplicationId);
}

} // namespace
} // namespace tessellon::recorder

// SPDX-License-Identifier: MIT
// The X11 clipboard against owners that answer late, not at all, for something else, in pieces or
// without end, that hand over to another owner or leave in the middle of a read.
#include "ClipboardOwnerProcess.h"
#include "XSession.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11ClipboardReader.h"
#include "Platform/X11/X11ClientProcess.h"
#include "Platform/X11/X11Connection.h"
#include "TessellonCore/ProcessStat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace tessellon::platform;
using namespace tessellon::testing;
using namespace std::chrono_literals;

namespace tessellon::platform {
// Failures name what was read.
void PrintTo(const ClipboardContent& content, std::ostream* out)
{
    *out << "{change " << content.changeCount << ", text " << (content.text ? "\"" + content.text->left(40).toStdString() + "\"" : "none")
         << ", " << content.bytes << " bytes" << (content.isConcealed ? ", concealed" : "") << ", types "
         << content.types.join(QLatin1Char(',')).toStdString() << ", application \"" << content.applicationId.toStdString() << "\" "
         << content.pid << "}";
}
} // namespace tessellon::platform

namespace {

const std::string passwordHint = "x-kde-passwordManagerHint";

class ClipboardRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_X_SESSION();
        ASSERT_TRUE(entries.isValid());
        QFile entry(entries.filePath(QStringLiteral("probe.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nName=Probe\nExec=probe\nStartupWMClass=ProbeClass\n");
        entry.close();
        ids = std::make_unique<ApplicationIds>(QStringList{entries.path()});
        clipboard = std::make_unique<x11::X11Clipboard>(*ids);
        ASSERT_TRUE(clipboard->isSupported());
        QObject::connect(clipboard.get(), &Clipboard::changed, clipboard.get(), [this] { seen.push_back(clipboard->current()); });
    }

    // The first content after change `after` that `done` accepts; none when none came in time.
    std::optional<ClipboardContent> awaitContent(quint64 after, const std::function<bool(const ClipboardContent&)>& done,
        std::chrono::milliseconds timeout = 6s)
    {
        std::optional<ClipboardContent> found;
        waitFor(
            [&] {
                const auto content = clipboard->current();
                if (content.changeCount > after && done(content))
                    found = content;
                return found.has_value();
            },
            timeout);
        return found;
    }
    std::optional<ClipboardContent> awaitContent(quint64 after)
    {
        return awaitContent(after, [](const ClipboardContent&) { return true; });
    }
    static void pause(std::chrono::milliseconds time)
    {
        waitFor([] { return false; }, time);
    }

    QTemporaryDir entries;
    std::unique_ptr<ApplicationIds> ids;
    std::unique_ptr<x11::X11Clipboard> clipboard;
    std::vector<ClipboardContent> seen; // every content published, as the change signal found it
};

// A marker that is offered but not plainly answered means a secret: only an answer that is
// plainly not "secret" lets the text be read. A slow owner is asked nothing more.
TEST_F(ClipboardRead, AHintThatIsNotPlainlyAnsweredConceals)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool concealed;
        qint64 bytes;
    };
    const Case cases[] = {
        {"answered late", {"--hint", "secret", "--delay", passwordHint + ":1500"}, true, 0},
        {"refused", {"--hint", "secret", "--refuse", passwordHint}, true, 7},
        {"never answered", {"--hint", "secret", "--never", passwordHint}, true, 0},
        {"answered for another time", {"--hint", "secret", "--wrong-time", passwordHint}, true, 0},
        {"answered secret", {"--hint", "secret"}, true, 7},
        {"answered otherwise", {"--hint", "public"}, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = clipboard->current().changeCount;
        auto options = c.options;
        options.insert(options.begin(), {"--text", "hunter2"});
        ClipboardOwnerProcess owner(options);
        ASSERT_TRUE(owner.owned());
        const auto content = awaitContent(before);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->isConcealed, c.concealed);
        EXPECT_EQ(content->text, c.concealed ? std::nullopt : std::optional(QStringLiteral("hunter2")));
        EXPECT_EQ(content->bytes, c.bytes);
        EXPECT_EQ(content->types, QStringList({QStringLiteral("UTF8_STRING"), QString::fromStdString(passwordHint)}));
    }
}

// A slow owner loses the clipboard to a password manager while it is read: what the password
// manager answers is never taken for the slow owner's copy.
TEST_F(ClipboardRead, ANewOwnerDuringASlowReadIsNeverTakenForIt)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto before = clipboard->current().changeCount;
        seen.clear();
        // Answers within the wait, well after the password manager took over.
        ClipboardOwnerProcess slow({"--text", "slow words", "--delay", "TARGETS:800"});
        ClipboardOwnerProcess vault({"--text", "hunter2", "--hint", "secret", "--delay", "TARGETS:300", "--wait"});
        ASSERT_TRUE(slow.owned());
        ASSERT_TRUE(slow.await("request TARGETS"));
        vault.own();
        ASSERT_TRUE(vault.owned());
        const auto content = awaitContent(before, [](const ClipboardContent& c) { return c.isConcealed; });
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->text);
        for (const auto& published : seen) {
            EXPECT_NE(published.text, QStringLiteral("hunter2"));
            EXPECT_NE(published.text, QStringLiteral("slow words")); // its read was overtaken
        }
    }
}

// An answer that comes after its request timed out is not taken for the next owner's answers.
TEST_F(ClipboardRead, ALateAnswerIsNotTakenForTheNextCopy)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto before = clipboard->current().changeCount;
        ClipboardOwnerProcess slow({"--text", "slow words", "--delay", "UTF8_STRING:1400"});
        ASSERT_TRUE(slow.owned());
        ASSERT_TRUE(slow.await("request UTF8_STRING"));
        pause(std::chrono::milliseconds(x11::X11ClipboardReader::answerTimeoutMs + 100));
        // Still reading the next owner's list of targets when the late answer comes.
        ClipboardOwnerProcess next({"--text", "fresh words", "--delay", "TARGETS:500"});
        ASSERT_TRUE(next.owned());
        const auto content = awaitContent(before, [](const ClipboardContent& c) { return c.text == QStringLiteral("fresh words"); });
        ASSERT_TRUE(content) << "last read: " << ::testing::PrintToString(clipboard->current());
        EXPECT_EQ(content->types, QStringList{QStringLiteral("UTF8_STRING")});
        EXPECT_EQ(content->bytes, 11);
    }
}

// An owner that exits before or while it is read leaves nothing behind: no empty copy, and no
// change, for the clipboard now has no owner rather than new content.
TEST_F(ClipboardRead, AnOwnerThatLeavesDuringTheReadLeavesNoCopy)
{
    for (const char* target : {"TARGETS", "UTF8_STRING", "TARGETS", "UTF8_STRING"}) {
        SCOPED_TRACE(target);
        const auto before = clipboard->current().changeCount;
        ClipboardOwnerProcess kept({"--text", "kept words"});
        ASSERT_TRUE(kept.owned());
        const auto content = awaitContent(before, [](const ClipboardContent& c) { return c.text == QStringLiteral("kept words"); });
        ASSERT_TRUE(content);
        seen.clear();
        {
            ClipboardOwnerProcess leaving({"--text", "gone words", "--exit-on", target});
            ASSERT_TRUE(leaving.owned());
            ASSERT_TRUE(leaving.await(std::string("request ") + target));
        }
        pause(1500ms);
        EXPECT_EQ(clipboard->current(), *content);
        for (const auto& published : seen)
            EXPECT_EQ(published, *content);
    }
}

// A copy is sized without its data being held: pictures by the server's count, text and data
// sent in pieces chunk by chunk, up to a limit in size and time.
TEST_F(ClipboardRead, DataIsSizedInWholeOrInPieces)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        qint64 minBytes, maxBytes;
        std::optional<qsizetype> textLength;
    };
    const std::string longText(100000, 'a');
    std::string umlauts = "a";
    for (int i = 0; i < 40000; ++i)
        umlauts += "\u00fc";
    const Case cases[] = {
        {"a picture", {"--data", "image/png:1200"}, 1200, 1200, std::nullopt},
        {"a picture in pieces", {"--data", "image/png:300000", "--incr", "65536"}, 300000, 300000, std::nullopt},
        {"long text in pieces", {"--text", longText, "--incr", "4096"}, 100000, 100000, ClipboardContent::maxTextBytes},
        // Kept up to a character's first byte, and no further.
        {"long text cut inside a character", {"--text", umlauts, "--incr", "4096"}, 80001, 80001, ClipboardContent::maxTextBytes / 2},
        {"pieces that stop coming", {"--data", "image/png:300000", "--incr", "4096", "--stall"}, 300000, 300000, std::nullopt},
        {"pieces without end", {"--data", "image/png:300000", "--incr", "65536", "--endless"}, 300000,
            x11::X11ClipboardReader::maxCountedBytes + 65536, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = clipboard->current().changeCount;
        const auto started = std::chrono::steady_clock::now();
        ClipboardOwnerProcess owner(c.options);
        ASSERT_TRUE(owner.owned());
        const auto content = awaitContent(before);
        ASSERT_TRUE(content);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_GE(content->bytes, c.minBytes);
        EXPECT_LE(content->bytes, c.maxBytes);
        EXPECT_EQ(content->text ? std::optional(content->text->size()) : std::nullopt, c.textLength);
        EXPECT_FALSE(content->types.contains(QStringLiteral("TARGETS")) || content->types.contains(QStringLiteral("TIMESTAMP")));
    }
}

// The owner is named by its process: Qt owns the clipboard with a bare window and xclip has none
// at all, while the application's window is what the window tracker sees.
TEST_F(ClipboardRead, TheOwnerIsNamedByTheProcessBehindIt)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        QString applicationId;
    };
    const Case cases[] = {
        {"a bare owner window beside the application's", {"--class", "probe,ProbeClass"}, QStringLiteral("probe")},
        {"a windowless child of the application", {"--class", "probe,ProbeClass", "--in-child"}, QStringLiteral("probe")},
        {"no window up the line", {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = clipboard->current().changeCount;
        auto options = c.options;
        options.insert(options.begin(), {"--text", "named"});
        ClipboardOwnerProcess owner(options);
        const auto shown = c.applicationId.isEmpty() ? std::nullopt : owner.await("shown");
        const long owning = owner.owned();
        ASSERT_TRUE(owning);
        const auto content = awaitContent(before);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->applicationId, c.applicationId);
        if (shown) {
            EXPECT_EQ(content->pid, std::stol(*shown));
        }
    }
}

// The process the server names for an owner may have ended and its number gone to a process started
// since the copy was noticed: that process's line is not the owner's, and names no application.
TEST_F(ClipboardRead, AnOwnersNumberReusedSinceTheCopyNamesNothing)
{
    ClipboardOwnerProcess owner({"--class", "probe,ProbeClass", "--text", "named"});
    const auto shown = owner.await("shown");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(owner.owned());
    x11::X11Connection x;
    ASSERT_TRUE(x.isOpen());
    auto* reply = xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), x.atom("CLIPBOARD")), nullptr);
    ASSERT_TRUE(reply);
    const xcb_window_t window = reply->owner;
    std::free(reply);
    const auto stat = tessellon::core::readProcessStat(std::stol(*shown));
    ASSERT_TRUE(stat);
    const auto named = x11::clientApplication(x, window, *ids, x11::bootTicksNow());
    EXPECT_EQ(named.id, QStringLiteral("probe"));
    const auto reused = x11::clientApplication(x, window, *ids, stat->startTime - 1);
    EXPECT_EQ(reused.id, QString());
    EXPECT_EQ(reused.pid, 0);
}

// A window may claim any process in _NET_WM_PID: one that claims the owner's never names the
// owner's copy, for the server tells whose window it is.
TEST_F(ClipboardRead, AWindowClaimingTheOwnersProcessDoesNotNameIt)
{
    REQUIRE_X_SESSION("xdotool", "xprop");
    ClipboardOwnerProcess liar({"--class", "liar,LiarClass", "--wait"});
    ASSERT_TRUE(liar.await("shown"));
    const std::string found = XSession::instance().read({"xdotool", "search", "--classname", "^liar$"});
    const std::string window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty());
    // The owner stands for a terminal without a window of its own up the line.
    ClipboardOwnerProcess owner({"--text", "terminal words", "--wait"});
    ASSERT_EQ(XSession::instance().run({"xprop", "-id", window, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", std::to_string(owner.pid())}), 0);
    const auto before = clipboard->current().changeCount;
    owner.own();
    ASSERT_EQ(owner.owned(), owner.pid());
    const auto content = awaitContent(before);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text, QStringLiteral("terminal words"));
    EXPECT_EQ(content->applicationId, QString());
}

// A clipboard manager offers again what others copied: the owner of CLIPBOARD_MANAGER is one, and
// so is a program that takes the clipboard back as its owner leaves, offering the same, from then
// on. One that takes over after an owner whose copy was never read may be offering that copy: it
// is read as a manager's too. An ordinary owner after another left is none.
TEST_F(ClipboardRead, AClipboardManagerIsKnownByWhatItDoes)
{
    const auto read = [&](ClipboardOwnerProcess& owner, const std::string& text) {
        const auto before = clipboard->current().changeCount;
        owner.own();
        EXPECT_TRUE(owner.owned());
        return awaitContent(before, [&](const ClipboardContent& content) { return content.text == QString::fromStdString(text); });
    };
    {
        ClipboardOwnerProcess manager({"--text", "kept by the manager", "--manager", "--wait"});
        const auto content = read(manager, "kept by the manager");
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->fromManager);
    }
    {
        ClipboardOwnerProcess plain({"--text", "plain words", "--wait"});
        const auto content = read(plain, "plain words");
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->fromManager);
    }
    ClipboardOwnerProcess takesBack({"--text", "copied words", "--wait"});
    ClipboardOwnerProcess other({"--text", "other words", "--wait"});
    {
        auto first = std::make_unique<ClipboardOwnerProcess>(std::vector<std::string>{"--text", "copied words", "--wait"});
        ASSERT_TRUE(read(*first, "copied words"));
        first.reset();
        const auto content = read(takesBack, "copied words");
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->fromManager);
    }
    {
        auto first = std::make_unique<ClipboardOwnerProcess>(std::vector<std::string>{"--text", "first words", "--wait"});
        ASSERT_TRUE(read(*first, "first words"));
        first.reset();
        const auto content = read(other, "other words");
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->fromManager);
    }
    {
        // Known from now on, whatever it offers.
        const auto content = read(takesBack, "copied words");
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->fromManager);
    }
    {
        // A copy that left before it was read, its owner answering too late.
        auto first = std::make_unique<ClipboardOwnerProcess>(std::vector<std::string>{"--text", "unread words", "--delay", "TARGETS:3000", "--wait"});
        first->own();
        ASSERT_TRUE(first->owned());
        ASSERT_TRUE(first->await("request TARGETS"));
        first.reset();
        ClipboardOwnerProcess next({"--text", "next words", "--wait"});
        const auto content = read(next, "next words");
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->fromManager);
    }
}

} // namespace

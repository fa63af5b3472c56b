// SPDX-License-Identifier: MIT
// The screen-text source on a real desktop with real text recognition, storing into a real
// activity database; and the keyboard-grab probe against a real grab.
#include "Screen/ScreenTextSource.h"

#include "Screen/BandedReading.h"

#include "AccessibleWindow.h"
#include "XSession.h"

#include "Support/AccessibilityBus.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowTracker.h"
#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <optional>

#include <sys/stat.h>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::Event;
using tessellon::core::EventStore;
using tessellon::screen::ScreenTextSource;

namespace {

// As the recorder decides: the front window's context while recording is allowed.
std::optional<ScreenTextSource::Context> frontContext(const x11::X11WindowTracker& tracker)
{
    const auto front = tracker.frontWindow();
    if (!front)
        return std::nullopt;
    return ScreenTextSource::Context{front->applicationId.toStdString(), std::int32_t(front->pid), front->title.toStdString(), {}, false};
}

TEST(ScreenTextOnX11, StoresTheTextAfterASwitchAndSkipsTheUnchangedWindow)
{
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    XSession::instance().launch({"xterm", "-T", "ledger", "-fa", "DejaVu Sans Mono", "-fs", "14", "-geometry", "60x12+50+50",
        "-e", "sh", "-c", "printf 'INVOICE 2041 IS READY\\nShipping to Berlin on Monday\\n'; exec sleep 600"});
    const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^ledger$"});
    XSession::instance().run({"xdotool", "windowactivate", "--sync", found.substr(0, found.find('\n'))});

    QTemporaryDir folder;
    ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    x11::X11ScreenCapture capture;
    x11::X11KeyboardGrab grab;
    ASSERT_TRUE(waitFor([&] { return tracker.frontWindow() && tracker.frontWindow()->title == QStringLiteral("ledger"); }));
    QTest::qWait(300); // the terminal draws its text

    EventStore store((std::filesystem::path(folder.path().toStdString()) / "activity.sqlite"));
    ScreenTextSource source({tracker, capture, nullptr, &grab}, tessellon::screen::makeTesseractRecognizer(),
        ScreenTextSource::Timing{std::chrono::milliseconds(50), std::chrono::seconds(60)});
    source.setAllowedContext([&] { return frontContext(tracker); });
    source.setSink([&](Event event) { store.append({std::move(event)}); });
    QSignalSpy ended(&source, &ScreenTextSource::readingEnded);

    source.contextChanged(QStringLiteral("switch"));
    ASSERT_TRUE(ended.wait(30000));
    auto stored = store.events(0, std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(stored.size(), 1u);
    const Event& event = stored.front();
    EXPECT_EQ(event.kind, Event::Kind::screenshot);
    EXPECT_EQ(event.window, "ledger");
    EXPECT_EQ(*event.payload.at("reason").string(), "switch");
    const std::string text = *event.payload.at("ocr_text").string();
    RecordProperty("ocr_text", text);
    EXPECT_NE(text.find("INVOICE 2041 IS READY"), std::string::npos) << text;
    EXPECT_NE(text.find("Berlin"), std::string::npos) << text;

    // Switching back to the unchanged window reads nothing new.
    source.contextChanged(QStringLiteral("switch"));
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_EQ(store.events(0, std::numeric_limits<std::int64_t>::max()).size(), 1u);
}

// Secrets as a terminal shows them. The values are what must never be stored, in any part.
constexpr const char* secretsOnScreen =
    "export AWS_ACCESS_KEY_ID=AKIAQ3EGRT7XNLMPZB4K\n"
    "export AWS_SECRET_ACCESS_KEY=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\n"
    "psql postgres://app:Tr0ub4dor3xyz@db:5432/orders\n"
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACDa9Lu0uHnk0N7WZ1zV+0S0s3Pz9l1kqDpL7sGv/xq5LwAAAJhH8cXlR4HF\n"
    "5UAAAAAtzc2gtZWQyNTUxOQAAACDa9Lu0uHnk0N7WZ1zVY0S0s3Pz9l1kqDpL7sGv1xq5\n"
    "vkwGnioXT1Z2D923AUz\n"
    "-----END OPENSSH PRIVATE KEY-----\n"
    "GITHUB_TOKEN: ghp_R4nd0mT0k3nV4lu3Xyz123456789AbCdEf\n"
    "stripe key sk_live_51H8xKqLmN0pQrStUvWxYz12AbCd\n"
    "OPENAI sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78\n"
    "slack xoxb-384756102938-Zq8Rt5Wp2Lm7Nc4Vb9Xk1Hj6\n"
    "db_password=Qu1etMoon7\n"
    "curl -H 'Authorization: Bearer 7fQ2mZ9xL4vK8pR1'\n"
    "card 4111 1111 1111 1111\n"
    "Meeting notes: ship the invoice on Monday\n";
constexpr const char* secretValues[] = {"AKIAQ3EGRT7XNLMPZB4K", "wJalrXUtnFEMIqK7MDENGbPxRfiCYzq8Lm2Tk9Rw", "Tr0ub4dor3xyz",
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW",
    "QyNTUxOQAAACDa9Lu0uHnk0N7WZ1zV+0S0s3Pz9l1kqDpL7sGv/xq5LwAAAJhH8cXlR4HF",
    "5UAAAAAtzc2gtZWQyNTUxOQAAACDa9Lu0uHnk0N7WZ1zVY0S0s3Pz9l1kqDpL7sGv1xq5", "vkwGnioXT1Z2D923AUz",
    "R4nd0mT0k3nV4lu3Xyz123456789AbCdEf", "51H8xKqLmN0pQrStUvWxYz12AbCd", "Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78",
    "384756102938-Zq8Rt5Wp2Lm7Nc4Vb9Xk1Hj6", "Qu1etMoon7", "7fQ2mZ9xL4vK8pR1", "4111 1111 1111 1111"};

// Text with the letters recognition confuses made one, and blanks and underscores left out, so a
// misread piece of a secret is still found.
std::string comparable(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        switch (lower) {
        case ' ': case '_': case '-': break;
        case 'o': result += '0'; break;
        case 'i': case 'l': case '|': result += '1'; break;
        case 's': result += '5'; break;
        case 'z': result += '2'; break;
        case 'b': result += '8'; break;
        case 'g': result += '6'; break;
        default: result += lower;
        }
    }
    return result;
}

// The secrets of which the stored text shows any piece of six characters, with how many pieces.
std::vector<std::string> secretPiecesIn(const std::string& stored)
{
    const std::string haystack = comparable(stored);
    std::vector<std::string> found;
    for (const char* value : secretValues) {
        const std::string secret = comparable(value);
        int pieces = 0;
        for (std::size_t at = 0; at + 6 <= secret.size(); ++at)
            pieces += haystack.find(secret.substr(at, 6)) != std::string::npos;
        if (pieces > 0)
            found.push_back(std::string(value) + ": " + std::to_string(pieces) + " pieces");
    }
    return found;
}

// The id of the window titled `title`, waiting for it. xdotool's search gives up with nothing when
// a window goes while it looks (the last case's terminal, say), so it is asked again.
std::string windowTitled(const std::string& title)
{
    for (int tries = 0; tries < 20; ++tries) {
        const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
        const std::string first = found.substr(0, found.find('\n'));
        if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos)
            return first;
        QTest::qWait(100);
    }
    return {};
}

// Starts the window `argv` makes, titled `title`, brings it to the front and reads it once as the
// source stores it; `window` gets its id. None when it did not come to the front or was not read.
std::optional<std::string> readOnce(x11::X11WindowTracker& tracker, x11::X11ScreenCapture& capture,
    const std::vector<std::string>& argv, const std::string& title, std::string& window)
{
    XSession::instance().launch(argv);
    window = windowTitled(title);
    if (window.empty())
        return std::nullopt;
    XSession::instance().run({"xdotool", "windowactivate", "--sync", window});
    if (!waitFor([&] { return tracker.frontWindow() && tracker.frontWindow()->title == QString::fromStdString(title); }))
        return std::nullopt;
    QTest::qWait(500); // the terminal draws its text

    ScreenTextSource source({tracker, capture, nullptr, nullptr}, tessellon::screen::makeTesseractRecognizer());
    source.setAllowedContext([&] { return frontContext(tracker); });
    std::string stored;
    source.setSink([&](Event event) { stored = *event.payload.at("ocr_text").string(); });
    QSignalSpy ended(&source, &ScreenTextSource::readingEnded);
    source.read(QStringLiteral("switch"));
    if (!ended.wait(30000))
        return std::nullopt;
    return stored;
}

TEST(ScreenTextOnX11, SecretsShownInATerminalAreNotStoredAtAnySize)
{
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    QTemporaryDir folder;
    const QString shown = folder.filePath(QStringLiteral("secrets.txt"));
    {
        QFile file(shown);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secretsOnScreen);
    }
    ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    x11::X11ScreenCapture capture;
    for (const char* size : {"10", "12", "14", "15"}) {
        const std::string title = std::string("secrets-") + size;
        std::string window;
        const auto read = readOnce(tracker, capture,
            {"xterm", "-T", title, "-fa", "DejaVu Sans Mono", "-fs", size, "-geometry", "100x22+20+20", "-e", "sh", "-c",
                "cat \"$0\"; exec sleep 600", shown.toStdString()},
            title, window);
        ASSERT_TRUE(read) << size;
        const std::string& stored = *read;
        RecordProperty(std::string("ocr_text_") + size, stored);
        EXPECT_EQ(secretPiecesIn(stored), std::vector<std::string>{}) << "font size " << size << ":\n" << stored;
        EXPECT_NE(stored.find("Meeting notes: ship the invoice on Monday"), std::string::npos) << stored;
        // The terminal goes, so the tests after this one find the desktop as they left it.
        XSession::instance().run({"xdotool", "windowkill", window});
    }
}

// Numbered lines of a log as a terminal shows them.
std::string logLines(int first, int count)
{
    static const char* const what[] = {"invoice shipped to Berlin", "payment received from Lyon", "order 77 packed for Oslo",
        "refund sent to Porto", "crate weighed at 41 kg"};
    std::string text;
    for (int line = first; line < first + count; ++line)
        text += "line " + std::to_string(line) + ": " + what[line % 5] + " at 0" + std::to_string(line % 10) + ":15\n";
    return text;
}

std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// How many lines of one text differ from those of the other, line by line.
int differingLines(const std::string& a, const std::string& b)
{
    const QStringList left = QString::fromStdString(a).split(u'\n'), right = QString::fromStdString(b).split(u'\n');
    int differing = int(std::abs(left.size() - right.size()));
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i)
        differing += left[i] != right[i];
    return differing;
}

// What a terminal `columns` wide shows of a text: a line per row, long lines wrapped, blanks at
// the end of a row left out.
std::vector<std::string> rowsOf(const std::string& text, std::size_t columns)
{
    std::vector<std::string> rows;
    for (const QString& line : QString::fromStdString(text).split(u'\n')) {
        const std::string shown = line.toStdString();
        for (std::size_t at = 0; at < shown.size(); at += columns) {
            std::string row = shown.substr(at, columns);
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
    }
    std::erase(rows, std::string());
    return rows;
}

// How many characters must be put in, left out or changed to make one text the other.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> above(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        above[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(above, row);
    }
    return above[b.size()];
}

// Read as a page, Tesseract lays a terminal out in columns: a row of typed words came out as one
// word a line, and a log's line numbers after all of its lines. Its rows are its lines, in order,
// whatever the font, with the cursor at the end of a row or on a row of its own.
TEST(ScreenTextOnX11, ATerminalsRowsAreStoredAsItsLinesInOrder)
{
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    struct Case {
        const char* what;
        std::vector<std::string> font; // the terminal's font options; its bitmap font when none
        std::string shown;
    };
    const Case cases[] = {
        {"typed words", {}, "$ " + repeated("the fox ", 60)},
        {"a log", {}, logLines(1, 14)},
        {"a log in a smoothed font", {"-fa", "DejaVu Sans Mono", "-fs", "11"}, logLines(7, 10)},
        {"typed words in a smoothed font", {"-fa", "DejaVu Sans Mono", "-fs", "11"}, "$ " + repeated("the fox ", 35)},
    };
    QTemporaryDir folder;
    ApplicationIds ids(QStringList{folder.path()});
    x11::X11WindowTracker tracker(ids);
    x11::X11ScreenCapture capture;
    int number = 0;
    for (const Case& c : cases) {
        const std::string title = "rows-" + std::to_string(++number);
        std::vector<std::string> argv{"xterm", "-T", title, "-geometry", "80x24+30+30"};
        argv.insert(argv.end(), c.font.begin(), c.font.end());
        argv.insert(argv.end(), {"-e", "sh", "-c", "printf '%s' \"$0\"; exec sleep 600", c.shown});
        std::string window;
        const auto read = readOnce(tracker, capture, argv, title, window);
        ASSERT_TRUE(read) << c.what;
        const std::string& stored = *read;
        RecordProperty(title, stored);
        const std::vector<std::string> rows = rowsOf(c.shown, 80);
        std::vector<std::string> lines;
        for (const QString& line : QString::fromStdString(stored).split(u'\n'))
            lines.push_back(line.toStdString());
        EXPECT_EQ(lines.size(), rows.size()) << c.what << ":\n" << stored;
        // A character in ten may be misread; a row out of place or split up differs by most of it.
        for (std::size_t i = 0; i < std::min(lines.size(), rows.size()); ++i)
            EXPECT_LE(editDistance(lines[i], rows[i]), rows[i].size() / 10) << c.what << ", row " << i + 1 << ":\n" << stored;
        XSession::instance().run({"xdotool", "windowkill", window});
    }
}

// A window read band by band after it changed, against the same picture read whole as rows: on
// real captures of a terminal as it changes while the user works, and of a window that is not one.
// Rows that repeat are read once, in a window's first reading too; a window with just over half of
// its rows changed goes to recognition by band as well.
// Tesseract reads a line a little differently beside all the others than beside the new ones alone
// (a "30:" read as "303"), so the two may differ in a line.
TEST(ScreenTextBandsOnX11, ReadsTheRowsOfTheWholePictureReadingOnlyTheChangedOnes)
{
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    struct Case {
        const char* what;
        std::vector<std::string> font; // the terminal's font options; its bitmap font when none
        std::string before;            // shown first, then read whole
        std::string after;             // printed on; then read against the first reading
        bool onlyChanges;              // the first reading keeps its lines, and only the new bands go to recognition
        bool firstOnce = false;        // most of the first picture's rows repeat, so each goes to recognition once
    };
    // Thirteen of a full terminal's 24 rows rewritten in place, the cursor after the last.
    std::string rewritten = "\033[12;1H";
    for (int line = 60; line < 73; ++line) {
        std::string shown = logLines(line, 1);
        shown.pop_back();
        rewritten += shown + "\033[K" + (line < 72 ? "\n" : "");
    }
    std::string fullTerminal = logLines(1, 24);
    fullTerminal.pop_back();
    const Case cases[] = {
        {"lines added under", {}, logLines(1, 8), logLines(9, 3), true},
        {"words typed on, the cursor by a lone letter", {}, "# " + repeated("the fox ", 60), repeated("the fox ", 40), true, true},
        {"words typed on until the terminal scrolls", {}, "# " + repeated("the fox ", 120), repeated("the fox ", 140), true, true},
        {"a scrolled terminal", {}, logLines(1, 30), logLines(31, 4), true},
        {"a changed middle line", {}, logLines(1, 16), "\033[8;1Hline 8: crate sent back to Riga at 12:40\033[K\033[17;1H", true},
        {"a long line typed on", {}, "$ " + repeated("the fox ", 45), repeated("the fox ", 27), true, true},
        {"a smoothed font", {"-fa", "DejaVu Sans Mono", "-fs", "11"}, logLines(1, 12), logLines(13, 2), true},
        {"every line new", {}, logLines(1, 6), "\033[2J\033[H" + logLines(50, 20), false},
        {"just over half the rows new", {}, fullTerminal, rewritten, true},
    };
    QTemporaryDir folder;
    const std::string fifo = folder.filePath(QStringLiteral("go")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    x11::X11ScreenCapture capture;
    auto recognizer = tessellon::screen::makeTesseractRecognizer();
    using tessellon::screen::BandedReading;
    // The window's picture once it has changed from `from` and settled.
    const auto pictureOf = [&](quint64 window, const std::optional<tessellon::core::PixelBuffer>& from) {
        std::optional<tessellon::core::PixelBuffer> picture;
        waitFor([&] {
            picture = capture.captureWindow(window);
            return picture && picture->isValid() && (!from || !(*picture == *from));
        });
        QTest::qWait(400);
        return capture.captureWindow(window);
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string title = "bands-" + std::to_string(++number);
        std::vector<std::string> argv{"xterm", "-T", title, "-geometry", "80x24+10+10"};
        argv.insert(argv.end(), c.font.begin(), c.font.end());
        argv.insert(argv.end(), {"-e", "sh", "-c", "printf '%s' \"$1\"; read go < \"$0\"; printf '%s' \"$2\"; exec sleep 600", fifo,
                                    c.before, c.after});
        XSession::instance().launch(argv);
        const std::string found = windowTitled(title);
        ASSERT_FALSE(found.empty()) << c.what;
        const quint64 window = std::stoull(found);
        XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
        QTest::qWait(300);
        const auto before = pictureOf(window, std::nullopt);
        ASSERT_TRUE(before) << c.what;
        const BandedReading first = BandedReading::read(*recognizer, *before, nullptr);
        // Each of its lines lay in one band, so the bands' lines are kept.
        if (c.onlyChanges) {
            EXPECT_TRUE(first.memory) << c.what << ":\n" << first.text;
        }
        EXPECT_EQ(first.whole, !c.firstOnce) << c.what << ": " << first.recognized << " of " << first.bands << " bands read";
        if (c.firstOnce) {
            const std::string whole = tessellon::screen::TextRecognizer::joined(
                recognizer->recognizeLines(BandedReading::forRecognition(*before), tessellon::screen::TextRecognizer::Layout::rows));
            EXPECT_LE(differingLines(first.text, whole), 1) << c.what << "\n" << first.text << "\n---\n" << whole;
        }

        ASSERT_EQ(XSession::instance().run({"sh", "-c", "echo > \"$0\"", fifo}), 0);
        const auto after = pictureOf(window, before);
        ASSERT_TRUE(after) << c.what;
        const BandedReading next = BandedReading::read(*recognizer, *after, first.memory.get());
        const std::string whole = tessellon::screen::TextRecognizer::joined(
            recognizer->recognizeLines(BandedReading::forRecognition(*after), tessellon::screen::TextRecognizer::Layout::rows));
        RecordProperty(title, next.text);
        EXPECT_LE(differingLines(next.text, whole), 1) << c.what << "\n" << next.text << "\n---\n" << whole;
        EXPECT_FALSE(whole.empty()) << c.what;
        EXPECT_EQ(next.whole, !c.onlyChanges) << c.what << ": " << next.recognized << " of " << next.bands << " bands read";
        XSession::instance().run({"xdotool", "windowkill", std::to_string(window)});
    }

    // A window with a picture and lines of several sizes is read whole.
    QProcess page;
    page.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSELLON_GTK_PAGE)});
    ASSERT_TRUE(page.waitForReadyRead(10000));
    const std::string found = windowTitled("GTK page");
    ASSERT_FALSE(found.empty());
    const quint64 window = std::stoull(found);
    const auto before = pictureOf(window, std::nullopt);
    ASSERT_TRUE(before);
    const BandedReading first = BandedReading::read(*recognizer, *before, nullptr);
    page.write("The Riga warehouse closed on Friday\n");
    const auto after = pictureOf(window, before);
    ASSERT_TRUE(after);
    const BandedReading next = BandedReading::read(*recognizer, *after, first.memory.get());
    RecordProperty("page", next.text);
    EXPECT_TRUE(next.whole);
    EXPECT_EQ(next.text, recognizer->recognize(BandedReading::forRecognition(*after)));
    EXPECT_NE(next.text.find("Riga"), std::string::npos) << next.text;
    page.closeWriteChannel();
    page.waitForFinished(3000);
}

#ifdef TESSELLON_ACCESSIBLE_WINDOW

// A grey picture for every window; counts the captures.
class CountingCapture final : public ScreenCapture {
public:
    bool isSupported() const override { return true; }
    std::optional<tessellon::core::PixelBuffer> captureRegion(const QRect&, bool) override { return std::nullopt; }
    bool captureRegionInto(const QRect&, bool, tessellon::core::PixelBuffer&) override { return false; }
    std::optional<tessellon::core::PixelBuffer> captureWindow(quint64) override
    {
        const std::uint8_t grey = std::uint8_t(40 * ++captures);
        return tessellon::core::PixelBuffer{64, 48, 64 * 4, std::vector<std::uint8_t>(64 * 48 * 4, grey)};
    }
    std::atomic<int> captures{0};
};

class FixedText final : public tessellon::screen::TextRecognizer {
public:
    std::string recognize(const tessellon::core::PixelBuffer&) override { return "Quarterly figures"; }
};

// The platform's own focus query, told on which thread it was asked.
class WatchedAccessibility final : public AtspiAccessibility {
public:
    std::optional<bool> passwordFocused() override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            askedOnMainThread = true;
        return AtspiAccessibility::passwordFocused();
    }
    std::atomic<bool> askedOnMainThread{false};
};

// The application in front stops answering while it has the focus: the focus query runs out of
// time off the main thread, and the reading is skipped, not let through.
TEST(ScreenTextOnX11, AHungFocusedApplicationNeitherStallsTheMainThreadNorLetsAReadingThrough)
{
    // Our own bus, first (the process's D-Bus library keeps the address it first read): on the
    // shared one a window of another test could take the focus meanwhile.
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    AccessibleWindow window(10000);
    ASSERT_TRUE(window.ready());
    const pid_t pid = pid_t(window.pid());

    WatchedAccessibility accessibility;
    ASSERT_TRUE(accessibility.isSupported());
    // The window's text field has the focus; on a shared bus another window may hold it meanwhile.
    ASSERT_TRUE(waitFor([&] {
        window.write("focus name\n");
        return accessibility.passwordFocused() == false;
    }, std::chrono::seconds(10)));
    accessibility.askedOnMainThread = false;

    FakeWindowTracker tracker;
    tracker.open({7, QStringLiteral("Accessible test window"), QStringLiteral("accessible-window"), pid, QRect(100, 100, 400, 200), false});
    CountingCapture capture;
    ScreenTextSource source({tracker, capture, &accessibility, nullptr}, std::make_unique<FixedText>());
    source.setAllowedContext([&] {
        return ScreenTextSource::Context{"accessible-window", std::int32_t(pid), std::string("Accessible test window"), {}, false};
    });
    int readings = 0;
    source.setSink([&](Event) { ++readings; });
    QSignalSpy ended(&source, &ScreenTextSource::readingEnded);

    // An answering application is read. On a busy machine its answer may come after the query's
    // budget, and the reading is then skipped as a hung one's is: asked again.
    QElapsedTimer asking;
    asking.start();
    while (readings == 0 && asking.elapsed() < 60000) {
        source.read(QStringLiteral("switch"));
        ASSERT_TRUE(ended.wait(30000));
    }
    ASSERT_EQ(readings, 1) << "an answering application is read";
    const int captured = capture.captures;

    ASSERT_TRUE(window.stop());
    QElapsedTimer timer;
    timer.start();
    source.read(QStringLiteral("switch"));
    RecordProperty("main_thread_ms", int(timer.elapsed()));
    ASSERT_TRUE(ended.wait(30000));
    RecordProperty("until_skipped_ms", int(timer.elapsed()));
    // The focus query may take 100 ms with a hung application; none of it is the main thread's.
    EXPECT_FALSE(accessibility.askedOnMainThread) << "the main thread asked for the focus";
    EXPECT_EQ(capture.captures, captured) << "no picture while the focus can't be told";
    EXPECT_EQ(readings, 1);
}

#endif

TEST(KeyboardGrabOnX11, TellsAnotherClientsGrab)
{
    application();
    REQUIRE_X_SESSION();
    x11::X11KeyboardGrab probe;
    EXPECT_FALSE(probe.heldByAnother());
    EXPECT_FALSE(probe.heldByAnother()) << "probing must not leave a grab of its own behind";

    // A password prompt's grab, made by another connection.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    auto* reply = xcb_grab_keyboard_reply(other,
        xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_TRUE(reply && reply->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(reply);
    EXPECT_TRUE(probe.heldByAnother());

    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    // A round trip: the ungrab has been handled.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    EXPECT_FALSE(probe.heldByAnother());
    xcb_disconnect(other);
}

// Reading leaves the user's window alone: a grab of our own, however short, would send the
// focused window a FocusOut and a FocusIn each time.
TEST(KeyboardGrabOnX11, ReadingsSendTheFocusedWindowNoFocusEvents)
{
    application();
    REQUIRE_X_SESSION();
    xcb_connection_t* user = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(user));
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(user); });
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(user)).data;
    const xcb_window_t window = xcb_generate_id(user);
    const std::uint32_t events[] = {XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(user, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_EVENT_MASK, events);
    xcb_map_window(user, window);
    xcb_flush(user);
    const auto focused = [&] {
        auto* reply = xcb_get_input_focus_reply(user, xcb_get_input_focus(user), nullptr);
        const bool ours = reply && reply->focus == window;
        std::free(reply);
        return ours;
    };
    // The window manager maps it in its own time; then the window takes the keyboard.
    ASSERT_TRUE(waitFor([&] {
        xcb_set_input_focus(user, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        return focused();
    }));
    QTest::qWait(200);
    while (auto* event = xcb_poll_for_event(user))
        std::free(event);

    x11::X11KeyboardGrab probe;
    for (int reading = 0; reading < 6; ++reading)
        EXPECT_FALSE(probe.heldByAnother());
    EXPECT_TRUE(focused());
    int focusEvents = 0;
    while (auto* event = xcb_poll_for_event(user)) {
        const auto type = event->response_type & 0x7f;
        focusEvents += type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT;
        std::free(event);
    }
    EXPECT_EQ(focusEvents, 0);
}

} // namespace

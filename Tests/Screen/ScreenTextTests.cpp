// SPDX-License-Identifier: MIT
// The screen-text source against fakes of the desktop and of text recognition: when it reads,
// what it refuses to read, and what it hands on.
#include "Screen/ScreenTextSource.h"
#include "Screen/BandedReading.h"
#include "Screen/TextRecognizer.h"

#include "Readings.h"
#include "XSession.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/KeyboardGrab.h"
#include "Platform/ScreenCapture.h"
#include "TessellonCore/Graphemes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::Event;
using tessellon::screen::ScreenTextSource;
using tessellon::screen::TextRecognizer;

namespace {

// Windows of one solid grey each, which the test can repaint.
class GreyWindows final : public ScreenCapture {
public:
    bool isSupported() const override { return supported; }
    std::optional<tessellon::core::PixelBuffer> captureRegion(const QRect&, bool) override { return std::nullopt; }
    bool captureRegionInto(const QRect&, bool, tessellon::core::PixelBuffer&) override { return false; }
    std::optional<tessellon::core::PixelBuffer> captureWindow(quint64 id) override
    {
        ++captures;
        std::lock_guard lock(mutex);
        const auto found = grey.find(id);
        if (found == grey.end())
            return std::nullopt;
        tessellon::core::PixelBuffer picture{64, 48, 64 * 4, std::vector<std::uint8_t>(64 * 48 * 4, found->second)};
        return picture;
    }
    void paint(quint64 id, std::uint8_t level)
    {
        std::lock_guard lock(mutex);
        grey[id] = level;
    }

    bool supported = true;
    std::atomic<int> captures{0};

private:
    std::mutex mutex;
    std::map<quint64, std::uint8_t> grey;
};

class StubGrab final : public KeyboardGrab {
public:
    bool heldByAnother() override { return held; }
    std::atomic<bool> held{false};
};

// Gives the same text for every picture and counts the pictures.
class StubRecognizer final : public TextRecognizer {
public:
    explicit StubRecognizer(std::string text) : m_text(std::move(text)) {}
    std::string recognize(const tessellon::core::PixelBuffer& picture) override
    {
        ++calls;
        lastSize = {picture.width, picture.height};
        return m_text;
    }
    std::atomic<int> calls{0};
    std::pair<int, int> lastSize;

private:
    std::string m_text;
};

constexpr qint64 textEditorPid = 4242;

class ScreenTextTest : public ::testing::Test {
public:
    void SetUp() override
    {
        application();
        tracker.close(7);
        tracker.close(8);
        capture.supported = true;
        grab.held = false;
        accessibility.setFocused(std::nullopt);
        accessibility.setFocusUnknown(false);
        context = ScreenTextSource::Context{"org.editor", textEditorPid, std::string("notes"), std::nullopt, false};
        events.clear();
        tracker.open({7, QStringLiteral("notes"), QStringLiteral("org.editor"), textEditorPid, QRect(100, 100, 400, 300), false});
        tracker.focus(7);
        capture.paint(7, 200);
        make("Invoice 2041 is ready");
    }

    void make(std::string text)
    {
        source.reset();
        auto stub = std::make_unique<StubRecognizer>(std::move(text));
        recognizer = stub.get();
        source = std::make_unique<ScreenTextSource>(ScreenTextSource::Facilities{tracker, capture, &accessibility, &grab},
            std::move(stub), ScreenTextSource::Timing{std::chrono::milliseconds(60), std::chrono::seconds(30)});
        source->setAllowedContext([this] { return context; });
        source->setSink([this](Event event) { events.push_back(std::move(event)); });
    }

    // Reads now and waits for the reading to end; false when no picture was taken.
    bool readNow(const QString& reason = QStringLiteral("switch"))
    {
        QSignalSpy ended(source.get(), &ScreenTextSource::readingEnded);
        const int before = capture.captures;
        source->read(reason);
        if (source->isBusy()) {
            EXPECT_TRUE(ended.wait(5000));
        }
        EXPECT_FALSE(source->isBusy());
        return capture.captures > before;
    }

    FakeWindowTracker tracker;
    GreyWindows capture;
    FakeAccessibility accessibility;
    StubGrab grab;
    StubRecognizer* recognizer = nullptr;
    std::optional<ScreenTextSource::Context> context;
    std::vector<Event> events;
    std::unique_ptr<ScreenTextSource> source;
};

TEST_F(ScreenTextTest, ReadsTheFrontWindowOnceUntilItsPictureChanges)
{
    ASSERT_TRUE(readNow(QStringLiteral("switch")));
    ASSERT_EQ(events.size(), 1u);
    const Event& event = events.front();
    EXPECT_EQ(event.kind, Event::Kind::screenshot);
    EXPECT_EQ(event.appBundle, "org.editor");
    EXPECT_EQ(event.pid, textEditorPid);
    EXPECT_EQ(event.window, "notes");
    EXPECT_FALSE(event.bootID.empty());
    EXPECT_GT(event.mono, 0u);
    EXPECT_NEAR(double(event.ts), double(QDateTime::currentMSecsSinceEpoch()), 5000.0);
    EXPECT_EQ(event.payload, (Event::Payload{{"reason", "switch"}, {"ocr_text", "Invoice 2041 is ready"}, {"v", 1}}));
    // A 64 × 48 window is read at twice its size.
    EXPECT_EQ(recognizer->lastSize, (std::pair{128, 96}));

    // Unchanged: captured, compared, not read.
    ASSERT_TRUE(readNow(QStringLiteral("periodic")));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(recognizer->calls, 1);

    capture.paint(7, 20);
    ASSERT_TRUE(readNow(QStringLiteral("return")));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[1].payload["reason"].string(), "return");
}

TEST_F(ScreenTextTest, ReadsNothingWhereReadingIsNotAllowed)
{
    struct Case {
        const char* what;
        std::function<void(ScreenTextTest&)> arrange;
    };
    const Case cases[] = {
        {"no capture", [](ScreenTextTest& t) { t.capture.supported = false; }},
        {"a password field has the focus",
            [](ScreenTextTest& t) {
                AccessibleElement field;
                field.roleName = QStringLiteral("password text");
                field.password = true;
                t.accessibility.setFocused(field);
            }},
        {"the focus cannot be told in time", [](ScreenTextTest& t) { t.accessibility.setFocusUnknown(true); }},
        {"another program holds the keyboard", [](ScreenTextTest& t) { t.grab.held = true; }},
        {"no context", [](ScreenTextTest& t) { t.context.reset(); }},
        {"a context without a process", [](ScreenTextTest& t) { t.context->pid = 0; }},
        {"this process in front", [](ScreenTextTest& t) { t.context->pid = std::int32_t(QCoreApplication::applicationPid()); }},
        {"a private application", [](ScreenTextTest& t) { t.source->setPrivacy({ApplicationSet({QStringLiteral("org.editor")}), {}}); }},
        {"a private site",
            [](ScreenTextTest& t) {
                t.context->url = "https://mail.bank.example/inbox";
                t.source->setPrivacy({{}, {"bank.example"}});
            }},
        {"a private browser window", [](ScreenTextTest& t) { t.context->privateWindow = true; }},
        {"a secrets file", [](ScreenTextTest& t) { t.context->window = "prod.env — editor"; }},
        {"only a narrow window",
            [](ScreenTextTest& t) {
                t.tracker.close(7);
                t.tracker.open({8, QStringLiteral("palette"), QStringLiteral("org.editor"), textEditorPid, QRect(0, 0, 100, 600), false});
            }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange(*this);
        EXPECT_FALSE(readNow()) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
        EXPECT_EQ(recognizer->calls, 0) << c.what;
    }
}

TEST_F(ScreenTextTest, TextIsRedactedAndCutBeforeItLeaves)
{
    std::string page;
    for (int line = 0; line < 250; ++line)
        page += std::string(99, 'x') + "\n";
    // The second line as recognition reads it: underscores as blanks, a blank inside the value.
    make("token ghp_" + std::string(36, 'a') + "\nexport AWS SECRET ACCESS _KEY=wJalrXUtn FEMIqK7MDENG\n" + page);
    ASSERT_TRUE(readNow());
    ASSERT_EQ(events.size(), 1u);
    const std::string text = *events.front().payload["ocr_text"].string();
    EXPECT_EQ(text.find("ghp_"), std::string::npos) << text.substr(0, 60);
    EXPECT_EQ(text.find("FEMI"), std::string::npos) << text.substr(0, 100);
    EXPECT_NE(text.find("[secret]"), std::string::npos) << text.substr(0, 60);
    EXPECT_EQ(tessellon::core::Graphemes::boundaries(text).size() - 1, ScreenTextSource::maxCharacters);
}

TEST_F(ScreenTextTest, PictureWithoutTextReportsNothingAndIsNotReadAgain)
{
    make("");
    ASSERT_TRUE(readNow());
    ASSERT_TRUE(readNow());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(recognizer->calls, 1);
}

TEST_F(ScreenTextTest, FiftySignaturesAreForgottenWhenAnotherComes)
{
    context->window = std::string("w");
    for (quint64 id = 100; id <= 150; ++id) {
        tracker.close(7);
        tracker.open({id, QStringLiteral("w"), QStringLiteral("org.editor"), textEditorPid, QRect(0, 0, 400, 300), false});
        capture.paint(id, 100);
        ASSERT_TRUE(readNow()) << id;
        tracker.close(id);
    }
    EXPECT_EQ(recognizer->calls, 51);
    // The 51st emptied the memory: the first window counts as changed again.
    tracker.open({100, QStringLiteral("w"), QStringLiteral("org.editor"), textEditorPid, QRect(0, 0, 400, 300), false});
    ASSERT_TRUE(readNow());
    EXPECT_EQ(recognizer->calls, 52);
}

TEST_F(ScreenTextTest, ABurstOfChangesGivesOneReadingWithTheLastReason)
{
    QSignalSpy ended(source.get(), &ScreenTextSource::readingEnded);
    source->contextChanged(QStringLiteral("switch"));
    QTest::qWait(25);
    source->contextChanged(QStringLiteral("switch"));
    QTest::qWait(25);
    source->contextChanged(QStringLiteral("return"));
    ASSERT_TRUE(ended.wait(3000));
    QTest::qWait(150);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(*events.front().payload["reason"].string(), "return");
}

// A terminal as the fakes draw it: white, with a dark bar for each row of text, each row its own
// grey, which the test can change. A bar's corner is cut, as a glyph's would be: a whole
// rectangle of one colour is a cursor.
class RowsCapture final : public ScreenCapture {
public:
    bool isSupported() const override { return true; }
    std::optional<tessellon::core::PixelBuffer> captureRegion(const QRect&, bool) override { return std::nullopt; }
    bool captureRegionInto(const QRect&, bool, tessellon::core::PixelBuffer&) override { return false; }
    std::optional<tessellon::core::PixelBuffer> captureWindow(quint64) override
    {
        std::lock_guard lock(mutex);
        tessellon::core::PixelBuffer picture{240, 160, 240 * 4, std::vector<std::uint8_t>(240 * 160 * 4, 255)};
        for (std::size_t row = 0; row < rows.size(); ++row) {
            for (int y = 10 + 14 * int(row); y < 18 + 14 * int(row); ++y) {
                const int corner = y == 10 + 14 * int(row) ? 4 : 0;
                std::fill_n(picture.bytes.data() + y * picture.stride + (8 + corner) * 4, (200 - corner) * 4, rows[row]);
            }
        }
        return picture;
    }
    std::mutex mutex;
    std::vector<std::uint8_t> rows{10, 20, 30, 40, 50, 60, 70, 80};
};

// Reads each dark bar as the line "row" and its grey, where it lies; counts the rows it read.
class RowReader final : public TextRecognizer {
public:
    std::string recognize(const tessellon::core::PixelBuffer& picture) override { return joined(recognizeLines(picture)); }
    std::vector<Line> recognizeLines(const tessellon::core::PixelBuffer& picture, Layout = Layout::page) override
    {
        std::vector<Line> lines;
        std::uint8_t darkest = 255;
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t grey = picture.bytes[std::size_t(y * picture.stride + picture.width / 2 * 4)];
            if (grey == 255)
                continue;
            if (lines.empty() || lines.back().bottom != y) {
                lines.push_back({{}, y, y});
                darkest = 255;
            }
            lines.back().bottom = y + 1;
            darkest = std::min(darkest, grey);
            lines.back().text = "row " + std::to_string(darkest / 10);
        }
        rowsRead += int(lines.size());
        return lines;
    }
    std::atomic<int> rowsRead{0};
};

// A window's lines are kept for its next reading only while it may be read: they are screen text.
TEST_F(ScreenTextTest, AWindowsLinesAreForgottenOnceItMayNotBeRead)
{
    struct Case {
        const char* what;
        std::function<void(ScreenTextTest&)> act;
        bool readAgain; // the change shows at the next reading
    };
    const Case cases[] = {
        {"the window turns private", [](ScreenTextTest& t) { t.context->privateWindow = true; t.source->contextChanged(QStringLiteral("switch")); }, false},
        {"a secrets file is opened in it", [](ScreenTextTest& t) { t.context->window = "prod.env — editor"; t.source->contextChanged(QStringLiteral("switch")); }, false},
        {"recording stops", [](ScreenTextTest& t) { t.context.reset(); }, true},
        {"its application is made private", [](ScreenTextTest& t) { t.source->setPrivacy({ApplicationSet({QStringLiteral("org.editor")}), {}}); }, false},
        {"a private window comes over it",
            [](ScreenTextTest& t) {
                t.tracker.open({9, QStringLiteral("Bank - Mozilla Firefox Private Browsing"), QStringLiteral("firefox"), 900, QRect(150, 150, 300, 200), false});
            },
            true},
        {"it closes",
            [](ScreenTextTest& t) {
                t.tracker.close(7);
                t.tracker.open({8, QStringLiteral("notes"), QStringLiteral("org.editor"), textEditorPid, QRect(100, 100, 400, 300), false});
            },
            true},
    };
    for (const Case& c : cases) {
        SetUp();
        RowsCapture rows;
        auto reader = std::make_unique<RowReader>();
        RowReader& read = *reader;
        source = std::make_unique<ScreenTextSource>(ScreenTextSource::Facilities{tracker, rows, &accessibility, &grab}, std::move(reader));
        source->setAllowedContext([this] { return context; });
        source->setSink([this](Event event) { events.push_back(std::move(event)); });
        QSignalSpy ended(source.get(), &ScreenTextSource::readingEnded);
        source->read(QStringLiteral("switch"));
        ASSERT_TRUE(ended.wait(5000)) << c.what;
        ASSERT_TRUE(source->remembersLinesOf(7)) << c.what;
        // One row changes: only it is read again.
        {
            std::lock_guard lock(rows.mutex);
            rows.rows[3] = 90;
        }
        source->read(QStringLiteral("periodic"));
        ASSERT_TRUE(ended.wait(5000)) << c.what;
        ASSERT_EQ(events.size(), 2u) << c.what;
        EXPECT_EQ(*events[1].payload["ocr_text"].string(), "row 1\nrow 2\nrow 3\nrow 9\nrow 5\nrow 6\nrow 7\nrow 8") << c.what;
        EXPECT_EQ(read.rowsRead, 9) << c.what;

        c.act(*this);
        if (c.readAgain) {
            source->read(QStringLiteral("periodic"));
            if (source->isBusy()) {
                ASSERT_TRUE(ended.wait(5000)) << c.what;
            }
        }
        EXPECT_FALSE(source->remembersLinesOf(7)) << c.what;
    }
}

// Keeps the picture sent to recognition; reads nothing.
class PictureKeeper final : public TextRecognizer {
public:
    std::string recognize(const tessellon::core::PixelBuffer& picture) override
    {
        last = picture;
        return {};
    }
    tessellon::core::PixelBuffer last;
};

// A terminal's cursor reaches recognition painted over: read beside the line above it, its block
// garbles that line. Whatever may be text reaches it as it was.
TEST(ScreenTextBands, ACursorIsPaintedOverAndNothingElse)
{
    struct Mark {
        QRect where;
        std::uint8_t grey;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;         // on the last row, whose cell is 12 pixels high from y = 80
        std::vector<QPoint> painted, kept; // points of the marks
    };
    const Case cases[] = {
        {"a cursor block on a row of its own", {{QRect(8, 80, 6, 12), 0}}, {{10, 85}}, {}},
        {"an outlined cursor", {{QRect(8, 80, 6, 1), 0}, {QRect(8, 91, 6, 1), 0}, {QRect(8, 80, 1, 12), 0}, {QRect(13, 80, 1, 12), 0}},
            {{8, 85}, {13, 85}, {10, 80}}, {}},
        {"a cursor after a letter", {{QRect(8, 84, 5, 8), 0}, {QRect(9, 83, 3, 1), 0}, {QRect(20, 80, 6, 12), 0}}, {{22, 85}}, {{10, 88}}},
        {"a block touching a letter", {{QRect(8, 84, 5, 8), 0}, {QRect(9, 83, 3, 1), 0}, {QRect(13, 80, 6, 12), 0}}, {}, {{10, 88}, {15, 85}}},
        {"a status line of light text on a dark bar", {{QRect(0, 80, 240, 12), 60}, {QRect(20, 83, 5, 6), 250}}, {}, {{10, 85}, {22, 85}}},
        {"a pipe", {{QRect(8, 80, 2, 12), 0}}, {}, {{8, 85}}},
        {"a dash on a row of its own", {{QRect(8, 85, 6, 2), 0}}, {}, {{10, 85}}},
        {"a cursor of another colour than a letter's", {{QRect(8, 80, 6, 12), 0}, {QRect(8, 80, 6, 6), 90}}, {}, {{10, 82}, {10, 88}}},
    };
    for (const Case& c : cases) {
        tessellon::core::PixelBuffer picture{240, 120, 240 * 4, std::vector<std::uint8_t>(240 * 120 * 4, 255)};
        const auto fill = [&](const QRect& where, std::uint8_t grey) {
            for (int y = where.top(); y <= where.bottom(); ++y)
                std::fill_n(picture.bytes.data() + y * picture.stride + where.left() * 4, where.width() * 4, grey);
        };
        // Five rows of text above, at a pitch of 14: bars with a corner cut, as a glyph's would be,
        // each of its own length (rows that repeat would be read once, not as the whole picture).
        for (int row = 0; row < 5; ++row) {
            fill(QRect(12, 10 + 14 * row, 196 - 8 * row, 1), 30);
            fill(QRect(8, 11 + 14 * row, 200 - 8 * row, 7), 30);
        }
        for (const Mark& mark : c.marks)
            fill(mark.where, mark.grey);
        PictureKeeper keeper;
        tessellon::screen::BandedReading::read(keeper, picture, nullptr);
        // Read at twice the size.
        ASSERT_EQ(keeper.last.width, 480) << c.what;
        const auto inked = [&](const QPoint& point) {
            return keeper.last.bytes[std::size_t(2 * point.y() + 1) * std::size_t(keeper.last.stride) + std::size_t(2 * point.x() + 1) * 4] != 255;
        };
        for (const QPoint& point : c.painted)
            EXPECT_FALSE(inked(point)) << c.what << " at " << point.x() << "," << point.y();
        for (const QPoint& point : c.kept)
            EXPECT_TRUE(inked(point)) << c.what << " at " << point.x() << "," << point.y();
        EXPECT_TRUE(inked({20, 14})) << c.what << ": the rows of text";
    }
}

// The desktop of the race below: a stack of windows that a switch may change from any thread,
// with a hook that runs when the list is next asked for (after the decision, at the pick).
class SwitchingWindows final : public WindowTracker {
public:
    bool isSupported() const override { return true; }
    std::optional<WindowInfo> frontWindow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_stack.isEmpty() ? std::nullopt : std::optional<WindowInfo>(m_stack.front());
    }
    QList<WindowInfo> windows() const override
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = std::exchange(m_beforeNextList, {});
        }
        if (hook)
            hook();
        std::lock_guard lock(m_mutex);
        return m_stack;
    }
    bool activate(quint64) override { return false; }

    void show(QList<WindowInfo> frontFirst)
    {
        std::lock_guard lock(m_mutex);
        m_stack = std::move(frontFirst);
    }
    void beforeNextList(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_beforeNextList = std::move(hook);
    }

private:
    mutable std::mutex m_mutex;
    QList<WindowInfo> m_stack;
    mutable std::function<void()> m_beforeNextList;
};

// Pictures a window as a capture without compositing does: what is on screen over its frame, the
// front-most window there. Each window has its own grey.
class ScreenAreaCapture final : public ScreenCapture {
public:
    explicit ScreenAreaCapture(const SwitchingWindows& windows) : m_windows(windows) {}
    bool isSupported() const override { return true; }
    std::optional<tessellon::core::PixelBuffer> captureRegion(const QRect&, bool) override { return std::nullopt; }
    bool captureRegionInto(const QRect&, bool, tessellon::core::PixelBuffer&) override { return false; }
    std::optional<tessellon::core::PixelBuffer> captureWindow(quint64 id) override
    {
        if (during)
            std::exchange(during, {})();
        const auto stack = m_windows.windows();
        const auto target = std::find_if(stack.begin(), stack.end(), [&](const WindowInfo& w) { return w.id == id; });
        if (target == stack.end())
            return std::nullopt;
        const auto shown = std::find_if(stack.begin(), stack.end(), [&](const WindowInfo& w) { return w.frame.intersects(target->frame); });
        const auto grey = std::uint8_t(shown->id * 10);
        return tessellon::core::PixelBuffer{64, 48, 64 * 4, std::vector<std::uint8_t>(64 * 48 * 4, grey)};
    }
    std::function<void()> during; // runs on the worker as the picture is taken

private:
    const SwitchingWindows& m_windows;
};

// Reads each window's own words from its grey; runs a hook first, right after the picture.
class WindowWords final : public TextRecognizer {
public:
    std::string recognize(const tessellon::core::PixelBuffer& picture) override
    {
        if (afterPicture)
            std::exchange(afterPicture, {})();
        return words.at(picture.bytes.data()[0] / 10);
    }
    std::map<quint64, std::string> words;
    std::function<void()> afterPicture;
};

TEST(ScreenTextRace, NothingOfAPrivateWindowThatComesToTheFrontAroundTheCaptureIsStored)
{
    application();
    const WindowInfo editor{7, QStringLiteral("notes"), QStringLiteral("org.editor"), textEditorPid, QRect(100, 100, 400, 300), false};
    const WindowInfo vault{9, QStringLiteral("Passwords.kdbx - KeePassXC"), QStringLiteral("org.keepassxc.KeePassXC"), 5000,
        QRect(150, 150, 400, 300), false};
    const WindowInfo docs{11, QStringLiteral("Docs - Mozilla Firefox"), QStringLiteral("firefox"), 900, QRect(0, 0, 800, 600), false};
    const WindowInfo bank{12, QStringLiteral("Bank - Mozilla Firefox Private Browsing"), QStringLiteral("firefox"), 900,
        QRect(0, 0, 800, 600), false};
    const std::map<quint64, std::string> words{{7, "Invoice 2041 is ready"}, {9, "bank login hunter2"}, {11, "Release notes"},
        {12, "Private account statement"}};
    const ScreenTextSource::Context inEditor{"org.editor", textEditorPid, std::string("notes"), std::nullopt, false};
    const ScreenTextSource::Context inDocs{"firefox", 900, std::string("Docs - Mozilla Firefox"), std::string("https://docs.example.org/"), false};

    enum class When { beforeThePick, whileThePictureIsTaken, rightAfterThePicture, never };
    struct Case {
        const char* what;
        ScreenTextSource::Context decided;
        QList<WindowInfo> before;
        QList<WindowInfo> after; // the stack once the private window is in front
        When when;
    };
    const Case cases[] = {
        {"a private application", inEditor, {editor}, {vault, editor}, When::beforeThePick},
        {"a private application", inEditor, {editor}, {vault, editor}, When::whileThePictureIsTaken},
        {"a private application", inEditor, {editor}, {vault, editor}, When::rightAfterThePicture},
        {"a private window of the same browser", inDocs, {docs}, {bank, docs}, When::beforeThePick},
        {"a private window of the same browser", inDocs, {docs}, {bank, docs}, When::whileThePictureIsTaken},
        {"a private window of the same browser", inDocs, {docs}, {bank, docs}, When::rightAfterThePicture},
    };
    const char* whenText[] = {"before the window is picked", "while the picture is taken", "right after the picture", "never"};
    for (const Case& c : cases) {
        SwitchingWindows windows;
        ScreenAreaCapture capture(windows);
        auto recognizer = std::make_unique<WindowWords>();
        recognizer->words = words;
        WindowWords& reader = *recognizer;
        ScreenTextSource source({windows, capture}, std::move(recognizer));
        source.setPrivacy({ApplicationSet({QStringLiteral("org.keepassxc.KeePassXC")}), {}});
        // As the recording answers: the front context while it may be read, none once it is private.
        std::mutex mutex;
        std::optional<ScreenTextSource::Context> allowed = c.decided;
        source.setAllowedContext([&] {
            std::lock_guard lock(mutex);
            return allowed;
        });
        std::vector<Event> stored;
        source.setSink([&](Event event) { stored.push_back(std::move(event)); });
        windows.show(c.before);
        const auto privateInFront = [&] {
            windows.show(c.after);
            std::lock_guard lock(mutex);
            allowed.reset();
        };
        if (c.when == When::beforeThePick)
            windows.beforeNextList(privateInFront);
        else if (c.when == When::whileThePictureIsTaken)
            capture.during = privateInFront;
        else if (c.when == When::rightAfterThePicture)
            reader.afterPicture = privateInFront;

        QSignalSpy ended(&source, &ScreenTextSource::readingEnded);
        source.read(QStringLiteral("switch"));
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_TRUE(stored.empty()) << c.what << " " << whenText[int(c.when)] << ": stored "
                                    << (stored.empty() ? "" : *stored.front().payload.at("ocr_text").string());
    }

    // Without a switch the same desktop is read: the harness itself lets readings through.
    SwitchingWindows windows;
    ScreenAreaCapture capture(windows);
    auto recognizer = std::make_unique<WindowWords>();
    recognizer->words = words;
    ScreenTextSource source({windows, capture}, std::move(recognizer));
    source.setAllowedContext([&] { return std::optional(inDocs); });
    std::vector<Event> stored;
    source.setSink([&](Event event) { stored.push_back(std::move(event)); });
    windows.show({docs});
    QSignalSpy ended(&source, &ScreenTextSource::readingEnded);
    source.read(QStringLiteral("switch"));
    ASSERT_TRUE(ended.wait(5000));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(*stored.front().payload.at("ocr_text").string(), "Release notes");
}

// A capture without compositing pictures what lies over the window: a browser there is judged as
// whole-screen pictures judge it, its address unread.
TEST(ScreenTextRace, ABrowserOverTheWindowKeepsItUnreadWhileItMayShowSomethingPrivate)
{
    application();
    const WindowInfo editor{7, QStringLiteral("notes"), QStringLiteral("org.editor"), textEditorPid, QRect(100, 100, 400, 300), false};
    const ScreenTextSource::Context inEditor{"org.editor", textEditorPid, std::string("notes"), std::nullopt, false};
    WindowInfo web{13, QStringLiteral("Statement — Web"), QStringLiteral("org.gnome.Epiphany"), 950, QRect(150, 150, 300, 200), false};
    WindowInfo incognito = web;
    incognito.privateBrowsing = true;
    WindowInfo aside = web;
    aside.frame = QRect(600, 100, 200, 200);
    struct Case {
        const char* what;
        WindowInfo over;
        std::vector<std::string> sites;
        const char* stored; // what the reading stores, if anything
    };
    const Case cases[] = {
        {"a browser while private sites are set", web, {"bank.example"}, nullptr},
        {"a browser's private window", incognito, {}, nullptr},
        // Pictured as any window over it would be.
        {"a browser with no private sites set", web, {}, "Private account statement"},
        {"a browser beside it", aside, {"bank.example"}, "Invoice 2041 is ready"},
    };
    for (const Case& c : cases) {
        SwitchingWindows windows;
        ScreenAreaCapture capture(windows);
        auto recognizer = std::make_unique<WindowWords>();
        recognizer->words = {{7, "Invoice 2041 is ready"}, {13, "Private account statement"}};
        ScreenTextSource source({windows, capture}, std::move(recognizer));
        source.setPrivacy({ApplicationSet(), c.sites});
        source.setAllowedContext([&] { return std::optional(inEditor); });
        std::vector<Event> stored;
        source.setSink([&](Event event) { stored.push_back(std::move(event)); });
        windows.show({c.over, editor});
        QSignalSpy ended(&source, &ScreenTextSource::readingEnded);
        source.read(QStringLiteral("switch"));
        ASSERT_TRUE(ended.wait(5000)) << c.what;
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u) << c.what;
        if (c.stored) {
            EXPECT_EQ(*stored.front().payload.at("ocr_text").string(), c.stored) << c.what;
        }
    }
}

TEST(ScreenTextSizes, RecognitionPicturesKeepTheLongerSideWithinLimitsAndNeverMoreThanDouble)
{
    EXPECT_EQ(ScreenTextSource::pictureSize(400, 300), (std::pair{800, 600}));
    EXPECT_EQ(ScreenTextSource::pictureSize(2560, 1440), (std::pair{1280, 720}));
    EXPECT_EQ(ScreenTextSource::pictureSize(3000, 1000), (std::pair{1280, 426}));
    EXPECT_EQ(ScreenTextSource::pictureSize(0, 0), (std::pair{0, 0}));
}

TEST(ScreenTextStart, RemovesTheOldShotsFolder)
{
    application();
    const auto folder = std::filesystem::temp_directory_path() / ("tessellon-shots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "2024");
    FakeWindowTracker tracker;
    GreyWindows capture;
    ScreenTextSource source({tracker, capture}, nullptr);
    source.start(folder.string());
    EXPECT_FALSE(std::filesystem::exists(folder));
    source.start(folder.string()); // already gone: nothing to do, nothing thrown
}

bool tesseractLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libtesseract") != std::string::npos)
            return true;
    return false;
}

// The application starts without the recognition libraries; the first picture brings them.
TEST(TesseractRecognizer, LoadsItsLibraryAtTheFirstPicture)
{
    ASSERT_FALSE(tesseractLoaded()) << "something else in this process loaded Tesseract";
    auto recognizer = tessellon::screen::makeTesseractRecognizer();
    EXPECT_FALSE(tesseractLoaded());
    const tessellon::core::PixelBuffer blank{64, 48, 64 * 4, std::vector<std::uint8_t>(64 * 48 * 4, 255)};
    EXPECT_EQ(recognizer->recognize(blank), "");
    EXPECT_TRUE(tesseractLoaded());
}

// How many of Tesseract's Inits in this process were spared the legacy engine's tables.
int universalAmbiguitiesSkipped()
{
    using Count = int (*)();
    const auto count = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "tessellonUniversalAmbiguitiesSkipped"));
    return count ? count() : 0;
}

// What one of the test's programs read from the pictures of `folder` (each as readAll() gives it)
// and what it said after them ("skipped N\nalone N\n"), or nothing when it failed.
std::optional<std::pair<std::string, std::string>> readApart(const char* program, const QStringList& arguments)
{
    QProcess reader;
    reader.start(QString::fromLocal8Bit(program), arguments);
    if (!reader.waitForFinished(600000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        ADD_FAILURE() << program << " failed: " << reader.readAllStandardError().toStdString();
        return std::nullopt;
    }
    std::string text = reader.readAllStandardOutput().toStdString();
    const auto trailer = text.rfind("skipped ");
    if (trailer == std::string::npos) {
        ADD_FAILURE() << program << " said:\n" << text;
        return std::nullopt;
    }
    std::string said = text.substr(trailer);
    text.resize(trailer);
    return std::pair{std::move(text), std::move(said)};
}

// Spared the legacy engine's tables and the runtime's teams of one thread, Tesseract reads every
// picture as it does with them: the same lines at the same places, read as a page, as rows and by
// band, character for character. Another program paints the pictures and reads them first with
// Tesseract as it comes (every table built, the OpenMP runtime's own entry points). Then they are
// read in this process (its Qt brought the runtime into the global scope first, so its regions are
// the runtime's), and in processes laid out as the application is, one of them where no loaded
// library's pages can be made writable (Tesseract's relocation slots cannot be rewritten there):
// there Tesseract's regions run on the reading thread, without teams.
TEST(TesseractRecognizer, ReadsWhatTesseractWithAllItsTablesReads)
{
    application();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto theirs = readApart(TESSELLON_TESSERACT_AS_IT_COMES, {folder.path()});
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->second, "skipped 0\nalone 0\n") << "the other program's Tesseract should build its tables and use the runtime's teams";

    std::string mine;
    const QDir pictures(folder.path());
    const QStringList names = pictures.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 5);
    for (const QString& name : names)
        mine += "== " + name.toStdString() + "\n" + tessellon::testing::readAll(QImage(pictures.filePath(name)));
    EXPECT_EQ(universalAmbiguitiesSkipped(), 1) << "this process's Tesseract should be spared its tables";
    EXPECT_EQ(mine, theirs->first);

    for (const QStringList& arguments : {QStringList{folder.path()}, QStringList{QStringLiteral("--sealed"), folder.path()}}) {
        const auto apart = readApart(TESSELLON_TESSERACT_READ_APART, arguments);
        ASSERT_TRUE(apart) << arguments.join(u' ').toStdString();
        long alone = 0;
        EXPECT_EQ(std::sscanf(apart->second.c_str(), "skipped 1\nalone %ld\n", &alone), 1) << apart->second;
        EXPECT_GT(alone, 0) << arguments.join(u' ').toStdString() << ": Tesseract should run its LSTM's regions without teams";
        EXPECT_EQ(apart->first, theirs->first) << arguments.join(u' ').toStdString();
    }
    // Something to compare: every picture gave lines.
    EXPECT_GT(std::count(mine.begin(), mine.end(), '\n'), 150) << mine;
}

// An editor's window of 24 lines read again after some of its lines changed: by band whenever that
// reads fewer rows, just over half of them too (steady typing puts a periodic reading there), and
// whole only when every line is new; either way the text is what the whole picture read as rows
// gives, character for character.
TEST(TesseractRecognizer, ReadsOnlyTheChangedRowsOfAWindowAsTheWholeReadsThem)
{
    using tessellon::screen::BandedReading;
    application();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess painter;
    painter.start(QStringLiteral(TESSELLON_TESSERACT_AS_IT_COMES), {QStringLiteral("--paint"), folder.path()});
    ASSERT_TRUE(painter.waitForFinished(60000));
    ASSERT_EQ(painter.exitCode(), 0) << painter.readAllStandardError().toStdString();
    const auto picture = [&](int changed) {
        const QImage image = QImage(folder.filePath(QStringLiteral("bands/%1.png").arg(changed))).convertToFormat(QImage::Format_RGBX8888);
        tessellon::core::PixelBuffer pixels{image.width(), image.height(), int(image.bytesPerLine()), {}};
        pixels.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
        return pixels;
    };
    auto recognizer = tessellon::screen::makeTesseractRecognizer();
    const BandedReading first = BandedReading::read(*recognizer, picture(0), nullptr);
    ASSERT_EQ(first.bands, 24);
    ASSERT_TRUE(first.memory) << first.text;
    struct Case {
        int changed;
        bool whole;
    };
    for (const Case c : {Case{13, false}, Case{24, true}}) {
        const auto after = picture(c.changed);
        const BandedReading next = BandedReading::read(*recognizer, after, first.memory.get());
        EXPECT_EQ(next.whole, c.whole) << c.changed << " lines changed";
        EXPECT_EQ(next.recognized, c.changed) << c.changed << " lines changed";
        EXPECT_EQ(next.text, TextRecognizer::joined(recognizer->recognizeLines(BandedReading::forRecognition(after), TextRecognizer::Layout::rows)))
            << c.changed << " lines changed";
    }
}

} // namespace

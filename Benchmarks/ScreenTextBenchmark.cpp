// SPDX-License-Identifier: MIT
// The screen-text source's costs: capturing a 1920×1080 display and making its signature (the
// capture alone is the reference in the same run); recognising the text of one window with
// Tesseract on one thread (a window of prose, and a terminal's grid of words beside Tesseract's
// defaults and beside other settings that might make it cheaper, and a terminal that gained rows
// read whole or only its new rows, and one read for the first time whose rows repeat; an editor's
// window with about half or all of its lines changed); and the main thread's longest
// stall while readings run. Needs a display for the capture figures, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" Benchmarks/ScreenTextBenchmark
#include "Platform/ApplicationIds.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Screen/BandedReading.h"
#include "Screen/ScreenTextSource.h"
#include "TessellonCore/FrameSignature.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>
#include <memory>
#include <string>

using namespace tessellon;

namespace {

constexpr int width = 1920, height = 1080;

void CaptureDisplay(benchmark::State& state)
{
    platform::x11::X11ScreenCapture capture;
    if (!capture.isSupported()) {
        state.SkipWithError("no display");
        return;
    }
    core::PixelBuffer picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(capture.captureRegionInto(QRect(0, 0, width, height), false, picture));
}
BENCHMARK(CaptureDisplay)->Unit(benchmark::kMillisecond);

void CaptureDisplayAndSignature(benchmark::State& state)
{
    platform::x11::X11ScreenCapture capture;
    if (!capture.isSupported()) {
        state.SkipWithError("no display");
        return;
    }
    core::PixelBuffer picture;
    for (auto _ : state) {
        capture.captureRegionInto(QRect(0, 0, width, height), false, picture);
        benchmark::DoNotOptimize(core::FrameSignature(picture).cells.data());
    }
}
BENCHMARK(CaptureDisplayAndSignature)->Unit(benchmark::kMillisecond);

// Black text on white in one font, drawn by `draw`, as a capture gives it.
QImage paintedText(QSize size, const QString& family, int pixelSize, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(painter);
    painter.end();
    return image;
}

core::PixelBuffer pixelsOf(const QImage& image)
{
    core::PixelBuffer picture{image.width(), image.height(), int(image.bytesPerLine()), {}};
    picture.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    return picture;
}

// A window of text as an editor shows it: 800 × 600 with 24 lines.
core::PixelBuffer textWindow(int variant)
{
    return pixelsOf(paintedText(QSize(800, 600), QStringLiteral("DejaVu Sans"), 14, [variant](QPainter& painter) {
        // The second variant is scrolled by half a line, so every reading sees a changed window.
        for (int line = 0; line < 24; ++line)
            painter.drawText(12, 22 + line * 24 + variant * 12,
                QStringLiteral("%1 Invoice %2 shipped to Berlin on Monday, %3 items, total %4.00 EUR")
                    .arg(line + 1).arg(2041 + line + variant * 100).arg(3 + line).arg(120 + line * 7));
    }));
}

// The window's picture at the size the source reads it.
QImage windowForRecognition()
{
    const auto [w, h] = screen::ScreenTextSource::pictureSize(800, 600);
    return QImage(textWindow(0).bytes.data(), 800, 600, 800 * 4, QImage::Format_RGBX8888)
        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The reference: Tesseract as it comes, with its own threads. Runs before the source's recognizer
// turns them off for the whole process.
void RecognizeWindowWithTesseractThreads(benchmark::State& state)
{
    const QImage grey = windowForRecognition().convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("no English data");
        return;
    }
    std::size_t characters = 0;
    for (auto _ : state) {
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        api.SetSourceResolution(96);
        const std::unique_ptr<char[]> text(api.GetUTF8Text());
        characters = text ? std::strlen(text.get()) : 0;
    }
    state.counters["characters"] = double(characters);
    api.End();
}
BENCHMARK(RecognizeWindowWithTesseractThreads)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void RecognizeWindow(benchmark::State& state)
{
    const QImage scaled = windowForRecognition();
    core::PixelBuffer picture{scaled.width(), scaled.height(), int(scaled.bytesPerLine()), {}};
    picture.bytes.assign(scaled.constBits(), scaled.constBits() + scaled.sizeInBytes());
    auto recognizer = screen::makeTesseractRecognizer();
    recognizer->recognize(picture); // loads the language data
    std::size_t characters = 0;
    for (auto _ : state)
        characters = recognizer->recognize(picture).size();
    state.counters["characters"] = double(characters);
}
BENCHMARK(RecognizeWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A terminal of 80 × 24 cells as the user types into it: the same words again and again, in
// columns, at the size the source reads it (twice the window's).
core::PixelBuffer terminalForRecognition()
{
    const QImage image = paintedText(QSize(484, 316), QStringLiteral("DejaVu Sans Mono"), 10, [](QPainter& painter) {
        for (int line = 0; line < 24; ++line)
            painter.drawText(2, 11 + line * 13, QStringLiteral("the fox ").repeated(10));
    });
    const auto [w, h] = screen::ScreenTextSource::pictureSize(image.width(), image.height());
    return pixelsOf(image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void RecognizeTerminal(benchmark::State& state)
{
    const core::PixelBuffer picture = terminalForRecognition();
    auto recognizer = screen::makeTesseractRecognizer();
    recognizer->recognize(picture);
    std::size_t characters = 0;
    for (auto _ : state)
        characters = recognizer->recognize(picture).size();
    state.counters["characters"] = double(characters);
}
BENCHMARK(RecognizeTerminal)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A grey picture read as the recognizer reads it: one thread, the lines in order, each trimmed.
std::string readLines(tesseract::TessBaseAPI& api, const QImage& grey)
{
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(96);
    QStringList lines;
    if (api.Recognize(nullptr) == 0) {
        const std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
        if (line) {
            do {
                const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                const QString clean = text ? QString::fromUtf8(text.get()).trimmed() : QString();
                if (!clean.isEmpty())
                    lines.append(clean);
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.Clear();
    return lines.join(u'\n').toStdString();
}

QImage greyOf(const core::PixelBuffer& picture)
{
    return QImage(picture.bytes.data(), picture.width, picture.height, picture.stride, QImage::Format_RGBX8888)
        .convertToFormat(QImage::Format_Grayscale8);
}

// The reference: the same terminal read the same way with Tesseract's defaults otherwise, tables
// looked for; and whether both read the same.
void RecognizeTerminalWithTesseractDefaults(benchmark::State& state)
{
    const core::PixelBuffer picture = terminalForRecognition();
    const QImage grey = greyOf(picture);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("no English data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    std::string text;
    for (auto _ : state)
        text = readLines(api, grey);
    state.counters["characters"] = double(text.size());
    state.counters["same_text"] = text == screen::makeTesseractRecognizer()->recognize(picture) ? 1 : 0;
    api.End();
}
BENCHMARK(RecognizeTerminalWithTesseractDefaults)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Other settings that might make a reading cheaper, each on the same terminal beside the
// recognizer's own text (RecognizeTerminal is the reference): how long, and whether it reads the
// same text (same_text) in as many lines.
struct Lever {
    const char* name;
    std::vector<std::string> atStartNames, atStartValues; // settings Tesseract takes only when it starts
    std::vector<std::pair<const char*, const char*>> settings;
    tesseract::OcrEngineMode engine = tesseract::OEM_DEFAULT;
    tesseract::PageSegMode layout = tesseract::PSM_AUTO;
    bool ownSize = false; // read at the window's own size, not twice it
};
const Lever levers[] = {
    {"as the recognizer reads", {}, {}, {}},
    {"inverted lines not tried", {}, {}, {{"tessedit_do_invert", "0"}}},
    {"no word lists", {"load_system_dawg", "load_freq_dawg"}, {"0", "0"}, {}},
    {"the LSTM engine named", {}, {}, {}, tesseract::OEM_LSTM_ONLY},
    {"one block of rows", {}, {}, {}, tesseract::OEM_DEFAULT, tesseract::PSM_SINGLE_BLOCK},
    {"at the window's own size", {}, {}, {}, tesseract::OEM_DEFAULT, tesseract::PSM_AUTO, true},
};

void RecognizeTerminalWithLever(benchmark::State& state)
{
    const Lever& lever = levers[state.range(0)];
    state.SetLabel(lever.name);
    const core::PixelBuffer picture = terminalForRecognition();
    QImage grey = greyOf(picture);
    if (lever.ownSize)
        grey = grey.scaled(grey.width() / 2, grey.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    tesseract::TessBaseAPI api;
    std::vector<std::string> names = lever.atStartNames, values = lever.atStartValues;
    if (api.Init(nullptr, "eng", lever.engine, nullptr, 0, &names, &values, false) != 0) {
        state.SkipWithError("no English data");
        return;
    }
    api.SetPageSegMode(lever.layout);
    api.SetVariable("textord_tabfind_find_tables", "0");
    for (const auto& [name, value] : lever.settings)
        api.SetVariable(name, value);
    std::string text;
    for (auto _ : state)
        text = readLines(api, grey);
    const std::string reference = screen::makeTesseractRecognizer()->recognize(picture);
    state.counters["characters"] = double(text.size());
    state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n') + 1);
    state.counters["same_text"] = text == reference ? 1 : 0;
    api.End();
}
BENCHMARK(RecognizeTerminalWithLever)->DenseRange(0, int(std::size(levers)) - 1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A terminal window of 80 × 24 cells as captured (not yet scaled) with its first `rows` rows of a
// log written.
core::PixelBuffer terminalWithRows(int rows)
{
    return pixelsOf(paintedText(QSize(484, 316), QStringLiteral("DejaVu Sans Mono"), 10, [rows](QPainter& painter) {
        static const char* const what[] = {"invoice shipped to Berlin", "payment received from Lyon", "order packed for Oslo"};
        for (int row = 0; row < rows; ++row)
            painter.drawText(2, 11 + row * 13, QStringLiteral("%1 %2 at 0%3:15").arg(row + 1).arg(QLatin1String(what[row % 3])).arg(row % 10));
    }));
}

// A terminal of 80 × 24 cells as captured, where the user typed the same words on one long line
// until it filled `rows` rows: most rows repeat.
core::PixelBuffer terminalTypedOn(int rows)
{
    return pixelsOf(paintedText(QSize(484, 316), QStringLiteral("DejaVu Sans Mono"), 10, [rows](QPainter& painter) {
        const QString typed = QStringLiteral("$ ") + QStringLiteral("the fox ").repeated(10 * rows);
        for (int row = 0; row < rows; ++row)
            painter.drawText(2, 11 + row * 13, typed.mid(80 * row, 80));
    }));
}

// A terminal that gained two rows since its last reading: read whole as a page (the reference,
// 0), whole as rows (1), or only its new rows against what the last reading kept (2); and a
// terminal read for the first time whose rows mostly repeat, each different row read once (3).
// bands_read says how many went to recognition, same_text whether it reads what the whole read as
// rows does.
void RecognizeTerminalRows(benchmark::State& state)
{
    auto recognizer = screen::makeTesseractRecognizer();
    const core::PixelBuffer before = terminalWithRows(16), after = state.range(0) == 3 ? terminalTypedOn(13) : terminalWithRows(18);
    const auto first = screen::BandedReading::read(*recognizer, before, nullptr);
    const char* const labels[] = {"whole, as a page", "whole, as rows", "only the new rows", "first reading, rows repeating"};
    state.SetLabel(labels[state.range(0)]);
    std::string text;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            text = recognizer->recognize(screen::BandedReading::forRecognition(after));
        } else {
            const auto reading = screen::BandedReading::read(*recognizer, after, state.range(0) == 2 ? first.memory.get() : nullptr);
            state.counters["bands"] = reading.bands;
            state.counters["bands_read"] = reading.recognized;
            text = reading.text;
        }
    }
    state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n') + 1);
    const auto whole = recognizer->recognizeLines(screen::BandedReading::forRecognition(after), screen::TextRecognizer::Layout::rows);
    state.counters["same_text"] = text == screen::TextRecognizer::joined(whole) ? 1 : 0;
}
BENCHMARK(RecognizeTerminalRows)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The editor's window of 24 lines as captured, its last `changed` lines other than before.
core::PixelBuffer textWindowWithChangedLines(int changed)
{
    return pixelsOf(paintedText(QSize(800, 600), QStringLiteral("DejaVu Sans"), 14, [changed](QPainter& painter) {
        for (int line = 0; line < 24; ++line) {
            const bool other = line >= 24 - changed;
            painter.drawText(12, 22 + line * 24, QStringLiteral("%1 %2 %3 to %4 on Monday, %5 items, total %6.00 EUR")
                .arg(line + 1).arg(other ? QStringLiteral("Order") : QStringLiteral("Invoice")).arg(2041 + line + (other ? 500 : 0))
                .arg(other ? QStringLiteral("packed for Oslo") : QStringLiteral("shipped to Berlin")).arg(3 + line).arg(120 + line * 7));
        }
    }));
}

// That window read against its last reading after 12, 13 or all 24 of its lines changed (steady
// typing puts a periodic reading about halfway): bands_read says how many went to recognition,
// whole whether the whole picture did, same_text whether it reads what the whole picture read as
// rows does.
void RecognizeWindowWithChangedLines(benchmark::State& state)
{
    auto recognizer = screen::makeTesseractRecognizer();
    const core::PixelBuffer before = textWindowWithChangedLines(0), after = textWindowWithChangedLines(int(state.range(0)));
    const auto first = screen::BandedReading::read(*recognizer, before, nullptr);
    screen::BandedReading reading;
    for (auto _ : state)
        reading = screen::BandedReading::read(*recognizer, after, first.memory.get());
    state.counters["bands"] = reading.bands;
    state.counters["bands_read"] = reading.recognized;
    state.counters["whole"] = reading.whole ? 1 : 0;
    const auto whole = recognizer->recognizeLines(screen::BandedReading::forRecognition(after), screen::TextRecognizer::Layout::rows);
    state.counters["same_text"] = reading.text == screen::TextRecognizer::joined(whole) ? 1 : 0;
}
BENCHMARK(RecognizeWindowWithChangedLines)->Arg(12)->Arg(13)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Two pictures of text by turns, so every reading is a changed window that is recognised.
class TextWindows final : public platform::ScreenCapture {
public:
    bool isSupported() const override { return true; }
    std::optional<core::PixelBuffer> captureRegion(const QRect&, bool) override { return std::nullopt; }
    bool captureRegionInto(const QRect&, bool, core::PixelBuffer&) override { return false; }
    std::optional<core::PixelBuffer> captureWindow(quint64) override { return m_pictures[m_next++ % 2]; }

private:
    core::PixelBuffer m_pictures[2] = {textWindow(0), textWindow(1)};
    std::atomic<int> m_next{0};
};

// The longest gap between ticks of a 1 ms timer on the main thread while readings run back to back,
// against the same loop with no readings. With a session bus, each reading first asks the
// accessibility bus whether a password field has the focus, as in the application; a GTK window
// with a focused text field is then shown so there is a tree to ask (run under dbus-run-session,
// with a window manager for the window to be active and listed). When the window manager lists
// it, the window to read is looked up in the real window list too.
void MainThreadStall(benchmark::State& state)
{
    const bool reading = state.range(0) != 0;
    std::unique_ptr<platform::AtspiAccessibility> accessibility;
    QProcess window;
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        window.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSELLON_GTK_WINDOW)});
        window.waitForReadyRead(10000);
        accessibility = std::make_unique<platform::AtspiAccessibility>();
        if (!accessibility->isSupported())
            accessibility.reset();
    }
    platform::FakeWindowTracker fakeTracker;
    fakeTracker.open({7, QStringLiteral("ledger"), QStringLiteral("org.editor"), 4242, QRect(0, 0, 800, 600), false});
    platform::WindowTracker* tracker = &fakeTracker;
    std::int32_t pid = 4242;
    std::string title = "ledger";
    platform::ApplicationIds ids(QStringList{});
    std::unique_ptr<platform::x11::X11WindowTracker> x11Tracker;
    if (qEnvironmentVariableIsSet("DISPLAY") && window.state() == QProcess::Running) {
        x11Tracker = std::make_unique<platform::x11::X11WindowTracker>(ids);
        QElapsedTimer waited;
        waited.start();
        const auto listed = [&] {
            const auto windows = x11Tracker->windows();
            return std::any_of(windows.begin(), windows.end(), [&](const platform::WindowInfo& w) { return w.pid == window.processId(); });
        };
        while (!listed() && waited.elapsed() < 3000)
            QThread::msleep(50);
        if (listed()) {
            tracker = x11Tracker.get();
            pid = std::int32_t(window.processId());
            // The context names the window it was decided on, as the recording's does.
            for (const auto& listedWindow : x11Tracker->windows()) {
                if (listedWindow.pid == pid) {
                    title = listedWindow.title.toStdString();
                    break;
                }
            }
        }
    }
    TextWindows capture;
    std::unique_ptr<platform::x11::X11KeyboardGrab> grab;
    if (qEnvironmentVariableIsSet("DISPLAY"))
        grab = std::make_unique<platform::x11::X11KeyboardGrab>();
    screen::ScreenTextSource source({*tracker, capture, accessibility.get(), grab.get()}, screen::makeTesseractRecognizer(),
        screen::ScreenTextTiming{std::chrono::milliseconds(1), std::chrono::seconds(60)});
    source.setAllowedContext([pid, title] { return screen::ScreenTextSource::Context{"org.editor", pid, title, {}, false}; });
    int readings = 0;
    source.setSink([&](core::Event) { ++readings; });
    // The main thread's own share of a reading: deciding to read and handing the job over.
    std::vector<double> readCalls;
    const auto readNow = [&](const QString& reason) {
        QElapsedTimer timer;
        timer.start();
        source.read(reason);
        readCalls.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    QObject::connect(&source, &screen::ScreenTextSource::readingEnded, &source, [&] {
        if (reading)
            readNow(QStringLiteral("periodic"));
    });

    std::vector<double> gaps;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QElapsedTimer since;
        since.start();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            gaps.push_back(double(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        tick.start(1);
        if (reading)
            readNow(QStringLiteral("switch"));
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const auto quantile = [](std::vector<double> values, double q) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
    };
    state.counters["tick_gap_max_ms"] = quantile(gaps, 1.0);
    state.counters["tick_gap_p99_ms"] = quantile(gaps, 0.99);
    // The first call also connects to the accessibility bus, which the application has done long before.
    state.counters["read_call_first_ms"] = readCalls.empty() ? 0.0 : readCalls.front();
    state.counters["read_call_max_ms"] = quantile(std::vector<double>(readCalls.begin() + (readCalls.empty() ? 0 : 1), readCalls.end()), 1.0);
    state.counters["read_call_p50_ms"] = quantile(readCalls, 0.5);
    state.counters["readings"] = double(readings);
    state.counters["accessibility"] = accessibility ? 1 : 0;
    state.counters["window_list"] = tracker == x11Tracker.get() ? 1 : 0;
    window.closeWriteChannel();
    window.waitForFinished(3000);
}
BENCHMARK(MainThreadStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Text is drawn with the offscreen platform; the capture figures use their own X11 connections.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// What one input event costs the main thread, from the listener's hand-over to the buffered event:
// key presses (bursts), shortcuts, clicks and scroll steps through the recording's handlers, and
// the recorder's own step for one event. The writer is a no-op, so the database is not measured
// here (EventStoreBenchmark does that); the batch hand-over to the writer thread is.
// For clicks, whose handling waits for the accessibility thread, "gui_ns" is the figure: the time
// the main thread spends inside its event handlers per click (the event loop's own wake-ups and
// waiting are left out; WorkerRoundTripReference gives those for a bare round trip).
#include "Platform/Defaults.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Recorder/ActivityRecording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace tessellon;
using Modifier = spec::KeyCombo::Modifier;

// Adds up the wall time of every event handled on the main thread.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        handlerTime += std::chrono::steady_clock::now() - start;
        return handled;
    }

    std::chrono::nanoseconds handlerTime{0};
};

TimedApplication& application()
{
    static int argc = 1;
    static char name[] = "RecorderBenchmark";
    static char* argv[] = {name, nullptr};
    static TimedApplication app(argc, argv);
    return app;
}

// Main-thread handler time per iteration, from the benchmark loop's start.
struct HandlerTime {
    std::chrono::nanoseconds start = application().handlerTime;
    void report(benchmark::State& state) const
    {
        state.counters["gui_ns"] = benchmark::Counter(
            double((application().handlerTime - start).count()), benchmark::Counter::kAvgIterations);
    }
};

// The recording over fakes, in front a terminal whose title holds a path and an address.
struct Desk {
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    platform::FakeIdleTime idle;
    platform::FakeClipboard clipboard;
    platform::FakeWindowTracker windows;
    platform::FakeSession session;
    std::unique_ptr<recorder::ActivityRecording> recording;

    explicit Desk(bool withTargets = false)
    {
        application();
        windows.open(platform::WindowInfo{1, QStringLiteral("~/src/tessellon — vim Sources/Recorder/Recorder.cpp"),
            QStringLiteral("org.gnome.Terminal"), 100, QRect(0, 0, 800, 600), false});
        windows.focus(1);
        recording = std::make_unique<recorder::ActivityRecording>(
            recorder::RecordingPlatform{keys, pointer, idle, clipboard, windows, session, nullptr, nullptr,
                withTargets ? recorder::AccessibilityWorker::Factory(&button) : recorder::AccessibilityWorker::Factory()},
            defaults,
            [](const std::vector<core::Event>&) {}, std::filesystem::path());
        recording->start("bench", true);
    }
    // Every click lands on a "Save" button of the terminal.
    static std::unique_ptr<platform::Accessibility> button()
    {
        auto accessibility = std::make_unique<platform::FakeAccessibility>();
        platform::AccessibleElement window;
        window.role = QStringLiteral("AXWindow");
        window.frame = QRect(0, 0, 800, 600);
        platform::AccessibleElement save;
        save.role = QStringLiteral("AXButton");
        save.name = QStringLiteral("Save");
        save.description = QStringLiteral("Save the current file");
        save.frame = QRect(0, 0, 800, 600);
        save.depth = 1;
        accessibility->setWindow(100, {window, save});
        return accessibility;
    }
    // Hands what the listeners queued to the main thread's handlers.
    static void deliver() { QCoreApplication::processEvents(); }
};

platform::KeyPress key(std::uint16_t code, std::set<Modifier> modifiers, const char* text)
{
    platform::KeyPress press;
    press.isKnown = true;
    press.combo = {code, std::move(modifiers)};
    press.keyText = QString::fromUtf8(text);
    return press;
}

// Typing: 20 keys a burst, 2.1 s apart, so every 20th key closes a burst into an event.
void KeyPressThroughTheRecording(benchmark::State& state)
{
    Desk desk;
    auto press = key(0, {}, "a");
    qint64 time = QDateTime::currentMSecsSinceEpoch() - 1'000'000'000;
    int n = 0;
    for (auto _ : state) {
        time += (++n % 20 == 0) ? 2100 : 60;
        press.time = time;
        desk.keys.press(press);
        if (n % 64 == 0)
            Desk::deliver();
    }
    Desk::deliver();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KeyPressThroughTheRecording);

// A shortcut is an event of its own: "input.shortcut", and for ctrl+v a paste too.
void ShortcutThroughTheRecording(benchmark::State& state)
{
    Desk desk;
    auto press = key(8, {Modifier::control}, "c");
    int n = 0;
    for (auto _ : state) {
        press.time = QDateTime::currentMSecsSinceEpoch();
        desk.keys.press(press);
        if (++n % 64 == 0)
            Desk::deliver();
    }
    Desk::deliver();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShortcutThroughTheRecording);

// A click: heard on a listener thread of its own (as the application's pointer watch), the target
// asked of the accessibility thread (a button there), its answer, the event. Each click waits for
// its event, so every one asks. The CPU column is the main thread's with the event loop's waiting
// and waking the listener; gui_ns is the time in the main thread's handlers alone.
void ClickThroughTheRecording(benchmark::State& state)
{
    Desk desk(true);
    qint64 time = QDateTime::currentMSecsSinceEpoch();
    const auto& recorder = desk.recording->recorder();
    QSemaphore clicks;
    std::atomic<bool> done{false};
    std::thread listener([&] {
        for (;;) {
            clicks.acquire();
            if (done)
                return;
            time += 500;
            desk.pointer.press(1, time);
        }
    });
    const HandlerTime handlers;
    for (auto _ : state) {
        const auto before = recorder.eventsThisSession();
        clicks.release();
        while (recorder.eventsThisSession() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    handlers.report(state);
    done = true;
    clicks.release();
    listener.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClickThroughTheRecording);

void ScrollStepThroughTheRecording(benchmark::State& state)
{
    Desk desk;
    int n = 0;
    for (auto _ : state) {
        desk.pointer.scroll(0, 1);
        if (++n % 64 == 0)
            Desk::deliver();
    }
    Desk::deliver();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrollStepThroughTheRecording);

// Reference: one queued call to the main thread and nothing else, as every listener hand-over pays.
void QueuedCallReference(benchmark::State& state)
{
    application();
    QObject context;
    int calls = 0;
    int n = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(&context, [&calls] { ++calls; }, Qt::QueuedConnection);
        if (++n % 64 == 0)
            Desk::deliver();
    }
    Desk::deliver();
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QueuedCallReference);

// Reference for the click: a call to a worker thread that calls back, waited for as the click is.
void WorkerRoundTripReference(benchmark::State& state)
{
    application();
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    thread.start();
    QObject home;
    int answers = 0;
    const HandlerTime handlers;
    for (auto _ : state) {
        const int before = answers;
        QMetaObject::invokeMethod(&worker, [&home, &answers] {
            QMetaObject::invokeMethod(&home, [&answers] { ++answers; }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        while (answers == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    handlers.report(state);
    thread.quit();
    thread.wait();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WorkerRoundTripReference);

// The recorder's own step for one typing event: private test, redaction, stamp, buffer.
void RecordOneEvent(benchmark::State& state)
{
    application();
    recorder::Recorder recorder([](const std::vector<core::Event>&) {});
    recorder.context = recorder::Context{"org.gnome.Terminal", 100, "~/src/tessellon — vim Sources/Recorder/Recorder.cpp",
        std::nullopt, false, false};
    recorder.privateBundles = platform::ApplicationSet({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("1password"), QStringLiteral("signal-desktop")});
    recorder.privateSites = {"bank.example", "mail.example"};
    for (auto _ : state) {
        recorder.record(core::Event::Kind::inputTyping, {{"duration_ms", 1200}, {"keystrokes", 20}, {"deletes", 1}});
    }
    recorder.flush();
    recorder.waitForWrites();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordOneEvent);

// The threads of this process, by id.
std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// How often the scheduler has put the thread on a processor: one per wake-up of a sleeping thread.
std::uint64_t timesRun(const std::string& thread)
{
    std::ifstream schedstat("/proc/self/task/" + thread + "/schedstat");
    std::uint64_t ranNs = 0, waitedNs = 0, slices = 0;
    schedstat >> ranNs >> waitedNs >> slices;
    return slices;
}

// The writer thread's wake-ups while events come at a steady pace (argument: events a second)
// into a real database file: it wakes per batch (200 events, or 2 s after the first), not per event.
void WriterWakeUpsWhileRecording(benchmark::State& state)
{
    application();
    const int perSecond = int(state.range(0));
    QTemporaryDir folder;
    const std::filesystem::path database = folder.filePath(QStringLiteral("activity.sqlite")).toStdString();
    const auto before = threadIds();
    recorder::Recorder recorder(recorder::Recorder::storeWriter(database), database);
    std::string writer;
    for (const auto& id : threadIds())
        if (!before.count(id))
            writer = id;
    if (writer.empty()) {
        state.SkipWithError("the writer thread was not found");
        return;
    }
    std::uint64_t wakeUps = 0;
    int recorded = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::uint64_t start = timesRun(writer);
        QEventLoop loop;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        pace.setInterval(1000 / perSecond);
        QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
            recorder.record(core::Event::Kind::inputClick, {{"button", "left"}, {"count", 1}, {"x", 10}, {"y", 20}});
            ++recorded;
        });
        QElapsedTimer elapsed;
        elapsed.start();
        pace.start();
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
        recorder.flush();
        recorder.waitForWrites();
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
        wakeUps += timesRun(writer) - start;
    }
    state.counters["events"] = recorded;
    state.counters["writer_wakeups"] = double(wakeUps);
    state.counters["writer_wakeups_per_event"] = recorded > 0 ? double(wakeUps) / recorded : 0;
    state.counters["writer_wakeups_per_s"] = seconds > 0 ? double(wakeUps) / seconds : 0;
}
BENCHMARK(WriterWakeUpsWhileRecording)->Arg(5)->Arg(50)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// SPDX-License-Identifier: MIT
#include "MainThreadStall.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <utility>

namespace tessellon::benchmarks {

void PageOpening::keepLongest(const PageOpening& other)
{
    longestGapMs = std::max(longestGapMs, other.longestGapMs);
    longestGapCpuMs = std::max(longestGapCpuMs, other.longestGapCpuMs);
    longestEventMs = std::max(longestEventMs, other.longestEventMs);
    longestEventCpuMs = std::max(longestEventCpuMs, other.longestEventCpuMs);
    buildMs = std::max(buildMs, other.buildMs);
    swapMs = std::max(swapMs, other.swapMs);
}

void PageOpening::report(benchmark::State& state, const std::string& prefix) const
{
    state.counters[prefix + "longest_gap_ms"] = longestGapMs;
    state.counters[prefix + "longest_gap_cpu_ms"] = longestGapCpuMs;
    state.counters[prefix + "longest_event_ms"] = longestEventMs;
    state.counters[prefix + "longest_event_cpu_ms"] = longestEventCpuMs;
    state.counters[prefix + "build_ms"] = buildMs;
    state.counters[prefix + "swap_ms"] = swapMs;
}

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

void runLoopFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

namespace {

bool& hostHeld()
{
    static bool held = false;
    return held;
}

} // namespace

void holdPageHostUntilFirstPage()
{
    hostHeld() = true;
}

QWidget& pageHost()
{
    static QWidget* window = [] {
        auto* made = new QWidget;
        auto* area = new QVBoxLayout(made);
        area->setContentsMargins(0, 0, 0, 0);
        made->resize(1100, 1000);
        if (hostHeld())
            return made;
        made->show();
        // Until it is exposed and painted once: its first paint is not the page's.
        runLoopFor(100);
        return made;
    }();
    return *window;
}

double blankWindowFirstPaintCpuMs(QSize size)
{
    auto& timed = *TimedApplication::instance();
    QWidget blank;
    blank.resize(size);
    timed.takeLongestMs();
    timed.takeLongestCpuMs();
    timed.watchPaint();
    longestStallMs([&] { blank.show(); }, [&] { return timed.firstPaintMs().has_value(); });
    return timed.takeLongestCpuMs();
}

QPointer<QWidget>& shownPage()
{
    static QPointer<QWidget> shown;
    return shown;
}

QWidget& pageArea()
{
    static QWidget* made = [] {
        auto* area = new QWidget(&pageHost());
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        pageHost().layout()->addWidget(area);
        area->show();
        runLoopFor(100);
        return area;
    }();
    return *made;
}

void swapInNextTurn(QWidget* page, double* swapMs)
{
    // Timers of their own, as the window's: a queued call would run in the same turn.
    auto* swap = new QTimer(&pageArea());
    swap->setSingleShot(true);
    QObject::connect(swap, &QTimer::timeout, swap, [swap, page = QPointer<QWidget>(page), swapMs] {
        QElapsedTimer took;
        took.start();
        pageArea().setUpdatesEnabled(false);
        QTimer::singleShot(0, &pageArea(), [] { pageArea().setUpdatesEnabled(true); });
        if (QWidget* old = shownPage(); old && old != page) {
            old->hide();
            old->deleteLater();
        }
        shownPage() = page;
        if (page) {
            pageArea().layout()->addWidget(page);
            page->show();
        }
        // The window held for its first page shows with it.
        if (!pageHost().isVisible())
            pageHost().show();
        *swapMs = double(took.nsecsElapsed()) / 1e6;
        swap->deleteLater();
    });
    swap->start(0);
}

double longestStallMs(const std::function<void()>& start, const std::function<bool()>& done, double* longestCpuMs)
{
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = threadCpuNs();
    qint64 longestCpu = 0;
    bool ok = false;
    const double traceMs = qEnvironmentVariable("STALL_TRACE_MS").toDouble(&ok);
    const qint64 traceNs = ok ? qint64(traceMs * 1e6) : -1;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Marks where the loop turned late, after the events that made it so.
        const qint64 cpu = threadCpuNs();
        const qint64 eventsCpu = TimedApplication::instance() ? TimedApplication::instance()->takeEventsCpuNs() : 0;
        if (traceNs >= 0 && now - last > traceNs)
            qWarning("gap %.2f ms cpu %.2f ms (events %.2f ms)", double(now - last) / 1e6, double(cpu - lastCpu) / 1e6, double(eventsCpu) / 1e6);
        longest = std::max(longest, now - last);
        last = now;
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
    });
    if (traceNs >= 0)
        qWarning("measuring");
    ticks.start();
    clock.start();
    start();
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 end = clock.nsecsElapsed() + 20000000;
    while (clock.nsecsElapsed() < end)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    if (traceNs >= 0)
        qWarning("measured");
    if (longestCpuMs)
        *longestCpuMs = double(std::max(longestCpu, threadCpuNs() - lastCpu)) / 1e6;
    return double(longest) / 1e6;
}

} // namespace tessellon::benchmarks

namespace tessellon::benchmarks {

TimedApplication::TimedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    bool ok = false;
    const double traceMs = qEnvironmentVariable("STALL_TRACE_MS").toDouble(&ok);
    if (ok)
        m_traceNs = qint64(traceMs * 1e6);
}

bool TimedApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_timed)
        return QApplication::notify(receiver, event);
    if (event->type() == QEvent::Paint && !m_painted)
        m_painted = m_clock.nsecsElapsed();
    if (m_depth++ > 0 && m_traceNs < 0) {
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        return handled;
    }
    const qint64 cpuStart = threadCpuNs();
    QElapsedTimer took;
    took.start();
    // The event and its receiver may be gone when it returns.
    const int type = event->type();
    const char* kind = m_traceNs >= 0 ? receiver->metaObject()->className() : "";
    const QString name = m_traceNs >= 0 ? receiver->objectName() : QString();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 ns = took.nsecsElapsed();
    const qint64 cpu = threadCpuNs() - cpuStart;
    if (m_depth == 1) {
        m_longest = std::max(m_longest, ns);
        m_longestCpu = std::max(m_longestCpu, cpu);
        m_eventsCpu += cpu;
    }
    // Inner events are written too, indented, where they took a good part of it.
    if (m_traceNs >= 0 && ns > (m_depth == 1 ? m_traceNs : m_traceNs / 3))
        qWarning("%*sstall %.2f ms (%.2f ms on the processor): event %d to %s \"%s\"", 2 * (m_depth - 1), "", double(ns) / 1e6,
            double(cpu) / 1e6, type, kind, qPrintable(name));
    --m_depth;
    return handled;
}

void TimedApplication::watchPaint()
{
    m_painted.reset();
    m_clock.start();
}

std::optional<double> TimedApplication::firstPaintMs() const
{
    return m_painted ? std::optional(double(*m_painted) / 1e6) : std::nullopt;
}

double TimedApplication::takeLongestMs()
{
    return double(std::exchange(m_longest, 0)) / 1e6;
}

double TimedApplication::takeLongestCpuMs()
{
    return double(std::exchange(m_longestCpu, 0)) / 1e6;
}

TimedApplication* TimedApplication::instance()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

} // namespace tessellon::benchmarks

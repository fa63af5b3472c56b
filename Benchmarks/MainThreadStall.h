// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace benchmark {
class State;
}

namespace tessellon::benchmarks {

// What opening a page cost the main thread; over several openings, the longest of each.
struct PageOpening {
    double longestGapMs = 0;
    double longestGapCpuMs = 0;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    double buildMs = 0; // the page made, hidden, in one turn of the loop
    double swapMs = 0;  // the page shown at the next, in place of the page before

    void keepLongest(const PageOpening& other);
    // Each figure as a counter, its name behind `prefix`.
    void report(benchmark::State& state, const std::string& prefix) const;
};

// The longest time between two turns of the main thread's event loop from `start` until `done`
// holds (and 20 ms more, so the publishing turn is measured to its end), seen by a timer that asks
// for a turn every millisecond. On a busy machine it includes the time the thread waited for a
// processor; `longestCpuMs`, when given, gets the most processor time the thread used between two
// turns, which a loaded machine does not stretch.
double longestStallMs(const std::function<void()>& start, const std::function<bool()>& done, double* longestCpuMs = nullptr);

// Runs the main thread's event loop for `ms`, e.g. until a window just shown has been exposed and
// painted once.
void runLoopFor(int ms);

// The main window's page area: a window with a vertical layout that is already showing and has
// painted once, as when the user picks a page. Made on first use.
QWidget& pageHost();

// Called before the first use of pageHost(): the window stays hidden until the first page swapped
// in shows with it, as when that page opens as the first window after launch.
void holdPageHostUntilFirstPage();

// The processor time of the longest event while an empty window of `size` shows for the first time
// and paints: what any window's first frame costs here (its backing store made and filled), beside
// a page that opens as the first window.
double blankWindowFirstPaintCpuMs(QSize size);

// The page area of the main window inside pageHost(): as in the main window, a widget of its own
// beside the window's other parts, so holding its paint holds only the page's. Shown and painted
// once when first asked for.
QWidget& pageArea();

// The page the page area shows: the one swapped in last.
QPointer<QWidget>& shownPage();

// What the main window does with a page made hidden in its page area: at the next turn of the loop
// the page shown before hides and is deleted later, and the new one goes into the area's layout and
// shows, the area painting nothing until a turn later. That turn's own time goes to `swapMs`.
void swapInNextTurn(QWidget* page, double* swapMs);

// The application, timing every event it hands to an object on the main thread, and noting the
// first paint of any widget: the longest event is the longest the main thread was busy with one
// thing. With STALL_TRACE_MS set, every outermost event that took longer is written to stderr
// with its receiver, to find what a stall was; longestStallMs then writes each gap as long after
// the events that made it.
class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Starts the clock of the first paint.
    void watchPaint();
    std::optional<double> firstPaintMs() const;
    double takeLongestMs();
    // The processor time of the event that took the most of it: the longest event less the time
    // the thread waited for a processor on a loaded machine.
    double takeLongestCpuMs();

    static TimedApplication* instance();
    // The processor time of the events the loop handed out since the last call (traced runs).
    qint64 takeEventsCpuNs() { return std::exchange(m_eventsCpu, 0); }

    // Off, events are not timed: a benchmark of what the application costs does not count the
    // two clock reads per event the timing takes.
    void setTimed(bool timed) { m_timed = timed; }

private:
    bool m_timed = true;
    int m_depth = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    qint64 m_eventsCpu = 0;
    qint64 m_traceNs = -1;
    QElapsedTimer m_clock;
    std::optional<qint64> m_painted;
};

} // namespace tessellon::benchmarks

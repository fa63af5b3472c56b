// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

class QScrollArea;

namespace tessellon::stats {

// Reads ahead what the first build of a statistics page would otherwise read on the main thread in
// one go: on a worker the symbol set, the font database's families and fallbacks and the locale's
// date and number data; then on the main thread, one font a turn of its loop, the font engines and
// the shared date patterns (kept per thread). Starts once per process; later calls return the same
// future. The application calls it at launch; a page built before then starts it. Main thread.
QFuture<void> prepareForPages();

// Waits for the worker's part of the read-ahead, if one started: the font database it reads goes
// with the GUI application, which calls this before it ends (a page may have started it). Main
// thread.
void finishPreparingForPages();

// Calls `build` once the read-ahead is done, starting it if nothing has: at once when it is, else
// from the loop when it finishes, unless `owner` has gone by then. Until then a page measures and
// paints nothing: the first to do so would load the font database and the symbol set in one turn
// of the main thread (20 ms and more), and its fonts' engines, glyphs and date formats in the next
// (8 ms and more), which the read-ahead spreads over many. Main thread.
void whenPagesPrepared(QObject& owner, std::function<void()> build);

// A page that can be made a few pieces a turn of the loop, so that no turn of its first opening
// takes long on a loaded machine. Whole once its last piece is in.
class SteppedPage {
public:
    virtual ~SteppedPage() = default;
    virtual bool whole() const = 0;
    // Calls `done` once the page is whole: at once when it is, else from the loop, unless the page
    // has gone by then.
    virtual void whenWhole(std::function<void()> done) = 0;
};

// Memory written for the first time is slow (a megabyte took 2 to 7 ms on a loaded machine, a
// quarter of one up to 6): a picture kept for painting ahead is written first in bands of this
// size, a few a turn.
inline constexpr std::size_t firstWriteBand = 64 * 1024;

// A piece of a page's column and the part of it (in its own coordinates) that lies in the page's
// viewport: what the page's next paint draws of it.
struct PieceInView {
    QPointer<QWidget> piece;
    QRect shown;
};
std::vector<PieceInView> piecesInView(QScrollArea& page);

// Paints the shown part of the first of `pieces` off screen, and of the next ones while about a
// millisecond of this thread's time has not gone by, taking each off the list: the first paint of
// a piece draws its glyphs, symbols and pictures for the first time, and a later paint finds them
// drawn. A piece is painted without its children, which take its place at the head of the list.
// Main thread.
void paintAhead(std::vector<PieceInView>& pieces);

// What a page's held repaint will draw (new figures), painted ahead a few pieces a turn before it
// is let through. Main thread.
class RepaintAhead {
public:
    // The page's pieces are listed again at the next step.
    void restart() { m_listed = false; }
    // Paints the next pieces in `page`'s view ahead; false once there were none left to paint.
    bool step(QScrollArea& page);

private:
    std::vector<PieceInView> m_pieces;
    bool m_listed = false;
};

// How a page is made: in one go, or a few pieces a turn (a page made while the user looks at
// another, which stays on screen until this one is whole).
enum class PageBuild { whole, inSteps };

// Runs the steps that make a scroll-area page, in one go or one a turn of the loop. Made in steps,
// the page is then laid out hidden at the size of the widget it will fill (its parent), and the
// pieces of its first screenful are painted once off screen, a few a turn: the first paint of
// each draws its glyphs, symbols and pictures for the first time, which made the page's first
// paint the longest turn of its opening. Owned by the page. Main thread only.
class PageSteps : public QObject {
public:
    PageSteps(QScrollArea& page, PageBuild build);

    // Runs `steps` in order, the first at once; the last must have put the page's column in.
    void run(std::vector<std::function<void()>> steps);
    bool whole() const { return m_whole; }
    void whenWhole(std::function<void()> done);

private:
    void next();
    void layOutHidden();
    void paintAheadHidden();
    void becomeWhole();

    QScrollArea& m_page;
    const PageBuild m_build;
    QTimer m_timer;
    std::deque<std::function<void()>> m_steps;
    std::vector<PieceInView> m_paintAhead;
    std::vector<std::function<void()>> m_whenWhole;
    bool m_whole = false;
};

} // namespace tessellon::stats

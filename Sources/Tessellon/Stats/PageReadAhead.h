// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>

#include <functional>

class QObject;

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

} // namespace tessellon::stats

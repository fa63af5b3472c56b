// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace tessellon::platform {

// What a window's accessibility tree tells of its program, for a window whose browser mode can't
// be read (another user's process, one that can't be inspected, none here: a client over TCP or a
// relay) and that nothing else shows to be a browser's: a tree that holds a web document, or whose
// application is built on a browser's engine, is a browser's, so the window is private.
namespace BrowserTrees {

enum class Sight {
    browser,     // a web document, or an engine's toolkit (Gecko, Chromium, a web view's)
    plain,       // the tree was read whole within its time and shows neither
    noTree,      // no application on the accessibility bus shows that window
    unreadable,  // the tree did not answer within its time (a hung or busy peer), or no bus
};

// Reads the tree of process `pid`'s application, or with pid 0 of the application whose window is
// named `title`, spending at most `budget`. Called on a worker, one question at a time per window;
// it may block up to its budget and must give an answer then.
using Reader = std::function<Sight(qint64 pid, const QString& title, std::chrono::milliseconds budget)>;

// The reader every verdict of this process asks; none (the default) leaves every window to the
// other signs, as `unreadable` does. Set once by the program, before its windows are read.
void setReader(Reader reader);

// Whether the window looks like a browser's by its tree: true for `browser` and for `unreadable`
// (a tree that did not answer within `deadline` may be a browser's), and while the first question
// about it has not been answered (a window whose state is unknown counts as private); false for
// `plain` and `noTree`. Answers are kept per program run
// (ProcessRun: its id, start, executable file and command line) and, for a window without a process
// here, per window and title (X gives a closed window's id to later ones): under another title it
// is asked again, counting as private meanwhile unless it was a browser's. `noTree` is asked again
// after a few seconds (an application may register with the bus after its window shows), the
// previous answer holding meanwhile. Never waits: the question runs on a worker. Any thread.
bool looksLikeBrowser(quint64 window, qint64 pid, const QString& title);

// How long a question may take before its tree counts as unreadable.
inline constexpr std::chrono::milliseconds deadline{1500};

// Waits at most `limit` for the question about this window that an earlier looksLikeBrowser()
// started; true when an answer is known then. Only for a thread that may stall, never an event or
// GUI thread.
bool awaitAnswer(quint64 window, qint64 pid, std::chrono::milliseconds limit);

// Called on the worker once a window's answer is kept (or its deadline passed), with the window's
// id, so that a window asked about before can be asked again. Removing a listener waits for a call
// of it that is running. Any thread.
std::uint64_t addListener(std::function<void(quint64 window)> listener);
void removeListener(std::uint64_t handle);

} // namespace BrowserTrees

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PrivateSites.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tessellon::platform::BrowserProcesses {

// Whether every window of a browser's process is private by what the process was started with:
// a private-mode option on its command line (privateModeArguments) or on that of a process up the
// line from it (a wrapper script started with the browser's flag), a Firefox profile that never
// remembers history (FirefoxProfiles::neverRemembersHistory, private until its profile was read;
// asked for the Firefox family and for any browser whose program is a Firefox build), qutebrowser
// set to private browsing in its config (read the same way), or GNOME Web started as an
// incognito, private or automation instance, none of which keeps what it shows. A browser's
// process that can't be read (none given, gone), or whose program can't be (another user's, one
// made non-dumpable, one on a file system that did not answer in time), counts as private, as
// does one whose command line goes on past what is read (its private option may lie past the
// cut). False for processes of no browser. Answers are kept per program run (ProcessRun: its id,
// start, executable file and command line). Reads /proc, and the program's own files as
// ProcessFiles reads them (at most its budget, nothing for a process whose files are known to
// hang); no lock is held across a read. What did not answer in time counts as can't be read, and
// is not kept: its answer, once it comes, is (listeners). Any thread.
bool runsPrivately(core::BrowserFamily family, qint64 pid);
// Whether a window's process tells nothing of how a browser in it runs: none given, gone, or its
// program can't be read (another user's, a non-dumpable one, one whose file system does not
// answer in time). Reads as runsPrivately does.
bool programUnreadable(qint64 pid);

// The browser engine a program is built on, by its own files whatever it is called: Gecko (Firefox
// and its builds) by libxul.so beside the executable with Firefox's browser/ folder (a mail reader
// on Gecko has none); Blink (Chromium and its builds) by Chromium's
// data files beside it (icudtl.dat with its snapshots or .pak files), unless an application of its
// own is bundled there (resources/app.asar or resources/app, as Electron's editors and chat
// programs have, CEF's libcef.so, NW.js's libnode.so); a web view (WebKitGTK, Qt WebEngine) by the
// library the process has loaded, which mail readers and help viewers load too. A program that
// can't be read (another user's, a non-dumpable one) whose readable parts show a browser (its
// name, its helper processes) is an unreadableBrowser, of no known family.
enum class Engine { none, gecko, blink, webView, unreadableBrowser };
// The engine of the program a process runs now, its files read where the process sees them
// (through /proc/PID/root: a Flatpak's, a bubblewrap's own mount namespace); none when it can't be
// read and shows no browser. Kept per executable file (its device, inode and change time, and its
// folder's) and per program run. Reads as runsPrivately does.
Engine programEngine(qint64 pid);
// The engine told by the files beside an executable (never webView).
Engine engineBeside(const QString& executable);
// The browser family whose own rule an engine's windows follow: none for none and webView,
// other for unreadableBrowser.
core::BrowserFamily engineFamily(Engine engine);

// Whether the process's program has Gecko's libxul.so beside it, as every build of Firefox has: a
// browser known otherwise then has its profile read. False when it can't be read.
bool firefoxBuild(qint64 pid);

// Called on a reader once a read of a process's program files that its asker left answered, with
// the process's id (the one asked about), so that a window judged meanwhile can be judged again.
// Removing a listener waits for a call of it that is running. Any thread.
std::uint64_t addListener(std::function<void(qint64 pid)> listener);
void removeListener(std::uint64_t handle);

// What qutebrowser's arguments (after its program, or after its script under Python, whose own
// options come first) start, read as its parser (Python's argparse) reads them: a long option by
// any prefix that begins it alone, a value joined by '=' or the next word, short options grouped;
// none after "--", nor after --untrusted-args (what follows it is addresses only). --json-args,
// which its :restart passes, holds the parser's options as JSON, each taking the place of the
// command line's (JSON it can't read makes the start private).
struct QutebrowserStart {
    // --target private-window, or the setting content.private_browsing set true by -s/--set
    // (true, yes, on or 1, in any case).
    bool privateWindows = false;
    QString target;
    QList<std::pair<QString, QString>> settings; // -s/--set, in order
    QString basedir;                             // -B/--basedir
    QString configPy;                            // -C/--config-py
    bool temporaryBasedir = false;               // -T/--temp-basedir
};
QutebrowserStart qutebrowserStart(const QStringList& arguments);
bool qutebrowserArgumentsPrivate(const QStringList& arguments);
// The same for a whole command line; none when it runs no qutebrowser.
std::optional<QutebrowserStart> qutebrowserCommandLine(const QStringList& commandLine);

// Whether GNOME Web's arguments (after its program) start such an instance: --incognito-mode (-i),
// --private-instance (-p), --automation-mode, as its option parser takes them (short options
// grouped, a value joined to -l or -a, none after "--").
bool epiphanyArgumentsPrivate(const QStringList& arguments);

// Whether a browser's command line (its program first) asks for private windows: --private,
// --private-window, --incognito, --inprivate or --private-browsing, with one dash or two, in any
// case, a value joined by '=' or not; for browsers of no known family also -i (Falkon's), and
// Falkon's short options grouped with it; GNOME Web's as epiphanyArgumentsPrivate, qutebrowser's
// (itself or its script run by Python) as qutebrowserArgumentsPrivate. None after "--".
bool privateModeArguments(core::BrowserFamily family, const QStringList& commandLine);

// Whether a browser window's class or instance says it is a private one ("Falkon Browser (Private
// Window)"): it holds "private" or "incognito", in any case.
bool windowClassPrivate(const QString& instance, const QString& windowClass);

} // namespace tessellon::platform::BrowserProcesses

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PrivateSites.h"

#include <QStringList>

namespace tessellon::platform::BrowserProcesses {

// Whether every window of a browser's process is private by what the process was started with:
// a private-mode option on its command line (privateModeArguments), a Firefox profile that never
// remembers history (FirefoxProfiles::neverRemembersHistory, private until its profile was read;
// asked for the Firefox family and for any browser whose executable is a Firefox build), or GNOME
// Web started as an incognito, private or automation instance, none of which keeps what it shows.
// A browser's process that can't be read (none given, gone, another user's, a sandbox's) counts as
// private. False for processes of no browser. The command line is read once per process (its id
// and start time). Any thread: reads /proc only.
bool runsPrivately(core::BrowserFamily family, qint64 pid);

// Whether the process's executable is a Firefox build: its folder holds Gecko's libxul.so, as
// every browser built on Firefox ships it. False when it can't be read.
bool firefoxBuild(qint64 pid);

// Whether qutebrowser's arguments (after its program, or after its script under Python, whose own
// options come first) open private windows, read as its parser (Python's argparse) reads them: a
// long option by any prefix that begins it alone, a value joined by '=' or the next word, short
// options grouped. --target private-window, or the setting content.private_browsing set true by
// -s/--set (true, yes, on or 1, in any case); -T is --temp-basedir. None after "--", nor after
// --untrusted-args (what follows it is addresses only).
bool qutebrowserArgumentsPrivate(const QStringList& arguments);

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

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/BrowserProcesses.h"
#include "Platform/ProcessRun.h"
#include "Platform/X11/X11ClientProcess.h"
#include "TessellonCore/PrivateSites.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tessellon::platform::x11::ProcessFacts {

// What the process behind a window tells, as a window's reading uses it.
struct Program {
    std::optional<ProcessRun> run; // none when gone or not read
    QString executable;            // its program's file name
    BrowserProcesses::Engine engine = BrowserProcesses::Engine::none;
    core::AliasOwner owner;
    bool unreadable = true; // BrowserProcesses::programUnreadable

    friend bool operator==(const Program&, const Program&) = default;
};

// The facts a window's reading takes from /proc, for threads that must not wait on another
// program (the GUI thread, X event threads): reading them may take a program's file system's
// time. Each is kept per window (X ids and process ids are both reused, a window's are not
// shared by another process while it lives), read on a worker when first asked or when its
// answer is older than a moment, the older answer holding meanwhile. Every `known…` answers at
// once from what is kept: none while a fact was never read, whose read is then asked of a worker;
// every new or changed answer tells the listeners, from the worker. The `read…` ones read now, on
// a thread that may wait, and keep what they read. Any thread.
std::optional<WindowClient> knownClient(quint64 window, std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine);
std::optional<Program> knownProgram(quint64 window, qint64 pid);
std::optional<bool> knownRunsPrivately(quint64 window, qint64 pid, core::BrowserFamily family);

WindowClient readClient(quint64 window, std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine);
Program readProgram(quint64 window, qint64 pid);
bool readRunsPrivately(quint64 window, qint64 pid, core::BrowserFamily family);

// Makes what is kept of the process old: read again when next asked (a profile read since).
void readAgain(qint64 pid);

// Called with the window after an answer changed what is kept of it (from the thread that read it).
std::uint64_t addListener(std::function<void(quint64 window)> listener);
void removeListener(std::uint64_t handle);

} // namespace tessellon::platform::x11::ProcessFacts

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ProcessStat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace tessellon::platform {

// A process as one program run, as far as it can be told from outside: its id and start, the
// addresses its exec placed, the executable file it runs (device and inode, read through the
// process's own view of the file system), and its command line's bytes. An exec changes the
// addresses only where the kernel places them at random (not under `setarch -R`, nor shown for a
// process that can't be inspected), so the file and the words count too.
struct ProcessRun {
    core::ProcessImage image;
    // The executable's identity; both 0 when it can't be read (another user's process, one that
    // made itself non-dumpable).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    QByteArray commandLine; // as /proc shows it, up to maxCommandLineBytes; empty while starting or ended
    bool commandLineCut = false; // it went on past maxCommandLineBytes: what follows is not seen

    friend bool operator==(const ProcessRun&, const ProcessRun&) = default;

    bool executableRead() const { return device != 0 || inode != 0; }
};

inline constexpr qint64 maxCommandLineBytes = 256 * 1024;

// The process's run now; none when it is gone, or when it ran another program while being read.
// Reads only what the kernel answers itself (no request to the program's file system). Any thread.
std::optional<ProcessRun> readProcessRun(qint64 pid);

// One look at windows, on the thread that makes it: while it lasts, each process's run, stat line
// and program link are read once on that thread, whoever asks (readProcessRun, processStat,
// processLink's "exe"), so every verdict of the look judges the same facts. Looks nest: an inner
// one takes the outer's. Outside a look each ask reads anew; a later look reads anew, so a process
// that ran another program since (same id, new run) is read as it is then.
class ProcessLook {
public:
    ProcessLook();
    ~ProcessLook();
    ProcessLook(const ProcessLook&) = delete;
    ProcessLook& operator=(const ProcessLook&) = delete;

    struct Facts;

private:
    bool m_outer = false;
};

// The process's /proc/PID/stat line, once per look. Any thread.
std::optional<core::ProcessStat> processStat(qint64 pid);

// The status of the process's executable as the kernel's cache holds it (device, inode, mode, size
// and times), without asking its file system, which may not answer; none when it can't be read
// (another user's process, one that made itself non-dumpable, one gone). Any thread.
std::optional<struct stat> executableStatus(qint64 pid);

// The target of /proc/PID/<name> (exe, cwd) as the kernel names it, read without reaching into
// the program's file system; empty when it can't be read. Any thread.
QString processLink(qint64 pid, const char* name);

// The words of a command line as /proc/PID/cmdline shows it. A process that set its own title
// (setproctitle: Chromium's helpers, and Chromium itself when run through an exec) shows its whole
// line as one string of words between blanks, then nothing or empty words: its pieces are its words.
QStringList commandLineWords(QByteArray bytes);

// A path as the process sees it, made absolute from its working folder when relative, reached
// from here through /proc/PID/root: that link leads into the process's own mount namespace (a
// Flatpak's, bubblewrap's) and can be followed only where the process's files can be read.
QString pathAsSeenBy(qint64 pid, const QString& path);

// A process's root, opened once for several looks at files as the process sees them: symbolic
// links inside are resolved within that root too, where the kernel can (openat2). Any thread.
class ProcessRoot {
public:
    explicit ProcessRoot(qint64 pid);
    ~ProcessRoot();
    ProcessRoot(const ProcessRoot&) = delete;
    ProcessRoot& operator=(const ProcessRoot&) = delete;

    // False when the root can't be opened (another user's process, one gone).
    bool isOpen() const { return m_fd >= 0; }
    // The status of the file at an absolute path as the process sees it; none when it is not
    // there or can't be reached.
    std::optional<struct stat> status(const QString& path) const;
    bool isFile(const QString& path) const;
    bool isFolder(const QString& path) const;

private:
    int m_fd = -1;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#include "Platform/ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessellon::platform {

struct ProcessLook::Facts {
    // Outer: whether it was read in this look; inner: its answer.
    std::optional<std::optional<ProcessRun>> run;
    std::optional<std::optional<core::ProcessStat>> stat;
    std::optional<QString> executable;
};

namespace {

// The facts read in the calling thread's look, by process; none outside a look.
thread_local std::unordered_map<qint64, ProcessLook::Facts>* lookFacts = nullptr;

ProcessLook::Facts* lookedAt(qint64 pid)
{
    return lookFacts ? &(*lookFacts)[pid] : nullptr;
}

// `stat`: a line read just before, if any (the look's); then the line read last.
std::optional<ProcessRun> readProcessRunOnce(qint64 pid, bool& changed, std::optional<core::ProcessStat>& stat)
{
    const auto before = stat ? stat : core::readProcessStat(long(pid));
    if (!before)
        return std::nullopt;
    ProcessRun run;
    run.image = core::processImage(*before);
    // The file itself, wherever the process's mount namespace put it, as the kernel knows it.
    if (const auto file = executableStatus(pid)) {
        run.device = std::uint64_t(file->st_dev);
        run.inode = std::uint64_t(file->st_ino);
    }
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        run.commandLine = cmdline.read(maxCommandLineBytes + 1);
        run.commandLineCut = run.commandLine.size() > maxCommandLineBytes;
        if (run.commandLineCut)
            run.commandLine.truncate(maxCommandLineBytes);
    }
    // An exec between the reads would join one program's file to another's words.
    const auto after = core::readProcessStat(long(pid));
    stat = after;
    if (!after)
        return std::nullopt;
    if (core::processImage(*after) != run.image) {
        changed = true;
        return std::nullopt;
    }
    return run;
}

// An exec shows its new file before the kernel has placed its stack and arguments (a parent
// started by vfork runs on in that time): read again while it settles.
constexpr int maxReads = 4;

} // namespace

ProcessLook::ProcessLook()
{
    if (lookFacts)
        return;
    lookFacts = new std::unordered_map<qint64, Facts>;
    m_outer = true;
}

ProcessLook::~ProcessLook()
{
    if (!m_outer)
        return;
    delete lookFacts;
    lookFacts = nullptr;
}

std::optional<core::ProcessStat> processStat(qint64 pid)
{
    auto* facts = lookedAt(pid);
    if (!facts)
        return core::readProcessStat(long(pid));
    if (!facts->stat)
        facts->stat = core::readProcessStat(long(pid));
    return *facts->stat;
}

std::optional<struct stat> executableStatus(qint64 pid)
{
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    // The kernel's own record of the file, as its cache holds it: a plain stat asks the file's
    // file system to revalidate it (FUSE, NFS), and waits as long as that does not answer.
    struct statx file {};
    if (::statx(AT_FDCWD, link.constData(), AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &file) != 0)
        return std::nullopt;
    struct stat status {};
    status.st_dev = makedev(file.stx_dev_major, file.stx_dev_minor);
    status.st_ino = ino_t(file.stx_ino);
    status.st_mode = mode_t(file.stx_mode);
    status.st_size = off_t(file.stx_size);
    status.st_ctim = timespec{time_t(file.stx_ctime.tv_sec), long(file.stx_ctime.tv_nsec)};
    status.st_mtim = timespec{time_t(file.stx_mtime.tv_sec), long(file.stx_mtime.tv_nsec)};
    return status;
}

QString processLink(qint64 pid, const char* name)
{
    const bool executable = std::strcmp(name, "exe") == 0;
    auto* facts = executable ? lookedAt(pid) : nullptr;
    if (facts && facts->executable)
        return *facts->executable;
    // readlink(2) of a /proc link names its target from the kernel's own record; QFileInfo would
    // also stat the target, reaching into the program's file system.
    const QByteArray link = QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)).toLocal8Bit();
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    QString named;
    if (length > 0 && std::size_t(length) < sizeof target)
        named = QFile::decodeName(QByteArray(target, qsizetype(length)));
    if (facts)
        facts->executable = named;
    return named;
}

std::optional<ProcessRun> readProcessRun(qint64 pid)
{
    auto* facts = lookedAt(pid);
    if (facts && facts->run)
        return *facts->run;
    std::optional<ProcessRun> run;
    // The line the look read already serves as the one before.
    std::optional<core::ProcessStat> stat = facts && facts->stat ? *facts->stat : std::nullopt;
    for (int read = 0; read < maxReads; ++read) {
        bool changed = false;
        run = readProcessRunOnce(pid, changed, stat);
        if (run || !changed)
            break;
        stat.reset();
        ::sched_yield();
    }
    if (facts) {
        facts->run = run;
        // The line its run was told by, read last: what the look's other verdicts judge.
        facts->stat = stat;
    }
    return run;
}

QStringList commandLineWords(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    if (!bytes.contains('\0') && (bytes.contains(' ') || bytes.contains('\t'))) {
        static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
        return QString::fromLocal8Bit(bytes).split(blanks, Qt::SkipEmptyParts);
    }
    QStringList words;
    for (const auto& word : bytes.split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

QString pathAsSeenBy(qint64 pid, const QString& path)
{
    QString absolute = path;
    if (!QDir::isAbsolutePath(path)) {
        const QString folder = processLink(pid, "cwd");
        if (folder.isEmpty())
            return {};
        absolute = folder + QLatin1Char('/') + path;
    }
    return QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/root") + QDir::cleanPath(absolute);
}

ProcessRoot::ProcessRoot(qint64 pid)
{
    if (pid > 0)
        m_fd = ::open(QStringLiteral("/proc/%1/root").arg(pid).toLocal8Bit().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ProcessRoot::~ProcessRoot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<struct stat> ProcessRoot::status(const QString& path) const
{
    if (m_fd < 0 || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QByteArray relative = QDir::cleanPath(path).mid(1).toLocal8Bit();
    struct stat file {};
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, m_fd, relative.isEmpty() ? "." : relative.constData(), &how, sizeof how);
    if (fd >= 0) {
        const bool read = ::fstat(int(fd), &file) == 0;
        ::close(int(fd));
        if (read)
            return file;
        return std::nullopt;
    }
    // A kernel without openat2: the path through the root link, whose absolute links lead here.
    if (errno != ENOSYS)
        return std::nullopt;
    if (::fstatat(m_fd, relative.isEmpty() ? "." : relative.constData(), &file, 0) != 0)
        return std::nullopt;
    return file;
}

bool ProcessRoot::isFile(const QString& path) const
{
    const auto file = status(path);
    return file && S_ISREG(file->st_mode);
}

bool ProcessRoot::isFolder(const QString& path) const
{
    const auto file = status(path);
    return file && S_ISDIR(file->st_mode);
}

} // namespace tessellon::platform

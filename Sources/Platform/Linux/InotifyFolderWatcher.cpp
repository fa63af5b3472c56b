// SPDX-License-Identifier: MIT
#include "Platform/Linux/InotifyFolderWatcher.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcFolderWatch, "sh.tessellon.app.folderwatch")

constexpr uint32_t eventMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isBelowOrSame(const std::string& path, const std::string& folder)
{
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
            && (folder.back() == '/' || path[folder.size()] == '/'));
}

std::string joined(const std::string& folder, const char* name)
{
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace

InotifyFolderWatcher::InotifyFolderWatcher(QObject* parent, std::chrono::milliseconds latency)
    : FolderWatcher(parent)
    , m_latency(latency)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_flushTimer, &QTimer::timeout, this, &InotifyFolderWatcher::flush);
}

InotifyFolderWatcher::~InotifyFolderWatcher()
{
    stop();
}

bool InotifyFolderWatcher::isSupported() const
{
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void InotifyFolderWatcher::watch(const QStringList& folders)
{
    stop();
    m_folders = folders;
    start();
}

void InotifyFolderWatcher::start()
{
    if (m_folders.isEmpty())
        return;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcFolderWatch) << "cannot start a folder watch:" << qt_error_string(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyFolderWatcher::onReadable);
    for (const QString& folder : std::as_const(m_folders)) {
        if (!folder.isEmpty())
            m_roots.push_back(withoutTrailingSlash(QFile::encodeName(folder).toStdString()));
    }
    for (const std::string& root : m_roots)
        armRoot(root, false);
}

void InotifyFolderWatcher::armRoot(const std::string& root, bool report)
{
    struct stat info {};
    if (::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        if (report)
            note(root);
        addTree(root, report);
        return;
    }
    // Not there yet: wait for it to appear in the nearest folder that exists.
    std::string ancestor = root;
    for (;;) {
        const auto slash = ancestor.find_last_of('/');
        if (slash == std::string::npos)
            return;
        ancestor.resize(slash == 0 ? 1 : slash);
        if (::stat(ancestor.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            break;
        if (ancestor == "/")
            return;
    }
    const int wd = inotify_add_watch(m_fd, ancestor.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD);
    if (wd >= 0)
        m_waiting[wd] = ancestor;
}

void InotifyFolderWatcher::armMissingRoots()
{
    std::unordered_set<std::string> watched;
    for (const auto& [wd, path] : m_paths)
        watched.insert(path);
    for (const std::string& root : m_roots) {
        if (!watched.contains(root))
            armRoot(root, true);
    }
}

void InotifyFolderWatcher::stop()
{
    m_flushTimer.stop();
    m_pending.clear();
    m_pendingSet.clear();
    m_overflowed = false;
    m_paths.clear();
    m_waiting.clear();
    m_roots.clear();
    if (m_notifier) {
        // stop() may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void InotifyFolderWatcher::addTree(const std::string& root, bool report)
{
    // The root itself may be a link the caller chose; below it, links are never followed
    // (IN_DONT_FOLLOW and d_type), which also keeps cycles out.
    std::vector<std::string> todo{root};
    bool isRoot = true;
    while (!todo.empty()) {
        std::string folder = std::move(todo.back());
        todo.pop_back();
        if (int(m_paths.size()) >= maxFolders) {
            if (!m_warnedFull)
                qCWarning(lcFolderWatch) << "folder watch limit reached; deeper folders are not watched";
            m_warnedFull = true;
            return;
        }
        const uint32_t mask = isRoot ? (eventMask & ~IN_DONT_FOLLOW) : eventMask;
        isRoot = false;
        const int wd = inotify_add_watch(m_fd, folder.c_str(), mask);
        if (wd < 0) {
            if (errno == ENOSPC && !m_warnedFull) {
                qCWarning(lcFolderWatch) << "the system's inotify watch limit is reached";
                m_warnedFull = true;
            }
            continue;
        }
        m_paths[wd] = folder;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const std::string path = joined(folder, name);
            if (report)
                note(path);
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                todo.push_back(path);
        }
        closedir(dir);
    }
}

void InotifyFolderWatcher::removeTree(const std::string& path)
{
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (isBelowOrSame(it->second, path)) {
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyFolderWatcher::note(const std::string& path)
{
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    if (!m_pendingSet.contains(text)) {
        m_pendingSet.insert(text);
        m_pending.append(text);
    }
    if (!m_flushTimer.isActive())
        m_flushTimer.start(m_latency);
}

void InotifyFolderWatcher::onReadable()
{
    alignas(inotify_event) char buffer[64 * 1024];
    bool rootsMayHaveAppeared = false;
    for (;;) {
        const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                m_overflowed = true;
                continue;
            }
            if (const auto waiting = m_waiting.find(event->wd); waiting != m_waiting.end()) {
                if (event->mask & IN_IGNORED)
                    m_waiting.erase(waiting);
                else if (event->mask & IN_ISDIR)
                    rootsMayHaveAppeared = true;
            }
            const auto found = m_paths.find(event->wd);
            if (found == m_paths.end())
                continue;
            if (event->mask & IN_IGNORED) {
                // A watched folder itself is gone; if it was one of the roots, wait for it to return.
                rootsMayHaveAppeared = rootsMayHaveAppeared
                    || std::find(m_roots.begin(), m_roots.end(), found->second) != m_roots.end();
                m_paths.erase(found);
                continue;
            }
            const std::string folder = found->second;
            const std::string path = event->len > 0 ? joined(folder, event->name) : folder;
            note(path);
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    addTree(path, true);
                else if (event->mask & IN_MOVED_FROM)
                    removeTree(path);
            }
            if ((event->mask & IN_MOVE_SELF) && event->len == 0) {
                removeTree(folder);
                // A root moved away is watched again when something takes its place.
                rootsMayHaveAppeared = rootsMayHaveAppeared || std::find(m_roots.begin(), m_roots.end(), folder) != m_roots.end();
            }
        }
    }
    if (rootsMayHaveAppeared && !m_overflowed)
        armMissingRoots();
    if (m_overflowed) {
        // Events were lost, folders created meanwhile among them: watch everything afresh.
        const QStringList folders = m_folders;
        stop();
        m_folders = folders;
        start();
        m_overflowed = true;
        if (!m_flushTimer.isActive())
            m_flushTimer.start(m_latency);
    }
}

void InotifyFolderWatcher::flush()
{
    QStringList paths;
    if (m_overflowed)
        paths = m_folders;
    else
        paths = std::move(m_pending);
    m_pending.clear();
    m_pendingSet.clear();
    m_overflowed = false;
    if (!paths.isEmpty())
        emit changed(paths);
}

} // namespace tessellon::platform

#include "moc_InotifyFolderWatcher.cpp"

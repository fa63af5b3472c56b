// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/FolderWatcher.h"

#include <QSet>
#include <QTimer>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace tessellon::platform {

// Folder watch over inotify: one watch per folder of each tree, added as folders appear. A
// watched folder that does not exist yet (or is removed) is watched from when it appears.
// Symbolic links below a watched folder are reported but not followed. A report goes out
// `latency` after the first change of a burst, so a change is seen within 0.2 s. When the
// kernel's queue overflows, the trees are watched afresh and the watched folders are reported.
class InotifyFolderWatcher : public FolderWatcher {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultLatency{100};
    // Bounds the kernel memory one watcher may take over a huge tree; deeper folders go unwatched.
    static constexpr int maxFolders = 16384;

    explicit InotifyFolderWatcher(QObject* parent = nullptr, std::chrono::milliseconds latency = defaultLatency);
    ~InotifyFolderWatcher() override;

    bool isSupported() const override;
    void watch(const QStringList& folders) override;
    QStringList folders() const override { return m_folders; }

    // How many folders are watched now.
    int watchedFolderCount() const { return int(m_paths.size()); }

private:
    void start();
    void stop();
    void onReadable();
    // Watches `path` and every folder below it; with `report`, everything found is reported too,
    // since it may have appeared before the watch was in place.
    void addTree(const std::string& path, bool report);
    void removeTree(const std::string& path);
    // Watches a root's tree, or its nearest existing ancestor until the root appears.
    void armRoot(const std::string& root, bool report);
    void armMissingRoots();
    void note(const std::string& path);
    void flush();

    std::chrono::milliseconds m_latency;
    QStringList m_folders;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_flushTimer;
    std::vector<std::string> m_roots;
    std::unordered_map<int, std::string> m_paths;   // watched folders of the trees
    std::unordered_map<int, std::string> m_waiting; // ancestors of roots that do not exist yet
    QStringList m_pending;
    QSet<QString> m_pendingSet;
    bool m_overflowed = false;
    bool m_warnedFull = false;
};

} // namespace tessellon::platform

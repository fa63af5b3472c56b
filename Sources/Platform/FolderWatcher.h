// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

namespace tessellon::platform {

// Reports changes to files and folders anywhere below a list of folders. Creation, change,
// removal, renaming and attribute changes all count alike; only changes made after watch()
// are reported. Changes that arrive close together are reported in one changed() call.
// Main thread only.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when the system offers no file-system events; watch() then never reports.
    virtual bool isSupported() const = 0;
    // Replaces the watched list with `folders` (recursive) and starts at once. An empty list, or
    // folders that cannot be watched, simply give no reports; there is no error.
    virtual void watch(const QStringList& folders) = 0;
    // The list given to the last watch(), exactly as passed in.
    virtual QStringList folders() const = 0;

signals:
    // Full paths of what changed, in the order seen, each once per report. When events were
    // lost (the system's queue overflowed), the report holds the watched folders themselves:
    // anything below them may have changed.
    void changed(const QStringList& paths);
};

} // namespace tessellon::platform

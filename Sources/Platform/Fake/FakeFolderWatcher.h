// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/FolderWatcher.h"

namespace tessellon::platform {

// Reports what the test says changed, at once, when it lies below a watched folder.
class FakeFolderWatcher : public FolderWatcher {
    Q_OBJECT

public:
    using FolderWatcher::FolderWatcher;

    bool isSupported() const override { return m_supported; }
    void watch(const QStringList& folders) override { m_folders = folders; }
    QStringList folders() const override { return m_folders; }

    // Test controls. change() reports those of `paths` that lie below a watched folder
    // (nothing when unsupported or when none does); overflow() reports the watched folders.
    void setSupported(bool supported) { m_supported = supported; }
    void change(const QStringList& paths);
    void overflow();

private:
    bool m_supported = true;
    QStringList m_folders;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/FileManager.h"

#include <QStringList>

namespace tessellon::platform {

// Keeps the files it was asked to show, in order.
class FakeFileManager : public FileManager {
    Q_OBJECT

public:
    using FileManager::FileManager;
    void showItem(const QString& file) override { shown.push_back(file); }

    QStringList shown;
};

} // namespace tessellon::platform

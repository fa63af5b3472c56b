// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/FileManager.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>

namespace tessellon::platform {

// org.freedesktop.FileManager1.ShowItems on the session bus; when the call fails (no file manager
// implements it, or none answers within the bus's time-out), `openFolder` opens the file's folder.
class DBusFileManager : public FileManager {
    Q_OBJECT

public:
    DBusFileManager(std::function<void(const QUrl& folder)> openFolder, QObject* parent = nullptr,
        QDBusConnection session = QDBusConnection::sessionBus());

    void showItem(const QString& file) override;

private:
    std::function<void(const QUrl&)> m_openFolder;
    QDBusConnection m_session;
};

} // namespace tessellon::platform

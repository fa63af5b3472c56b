// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusFileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>

namespace tessellon::platform {

DBusFileManager::DBusFileManager(std::function<void(const QUrl&)> openFolder, QObject* parent, QDBusConnection session)
    : FileManager(parent)
    , m_openFolder(std::move(openFolder))
    , m_session(std::move(session))
{
}

void DBusFileManager::showItem(const QString& file)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    if (!m_session.isConnected()) {
        m_openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        if (QDBusPendingReply<>(*watcher).isError())
            m_openFolder(folder);
    });
}

} // namespace tessellon::platform

#include "moc_DBusFileManager.cpp"

// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeApplications.h"

#include "Platform/OpenUrlPolicy.h"

namespace tessellon::platform {

QList<InstalledApp> FakeApplications::installed() const
{
    const QMutexLocker lock(&m_mutex);
    return m_apps;
}

QString FakeApplications::iconFile(const QString& icon, int) const
{
    const QMutexLocker lock(&m_mutex);
    return m_icons.value(icon);
}

void FakeApplications::setInstalled(QList<InstalledApp> apps)
{
    const QMutexLocker lock(&m_mutex);
    m_apps = std::move(apps);
}

void FakeApplications::setIconFile(const QString& icon, const QString& file)
{
    const QMutexLocker lock(&m_mutex);
    m_icons.insert(icon, file);
}

std::optional<InstalledApp> FakeApplications::find(const QString& id) const
{
    const QMutexLocker lock(&m_mutex);
    for (const InstalledApp& app : m_apps) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

bool FakeApplications::launch(const QString& id, const QList<QUrl>& targets, QString* error)
{
    if (!find(id)) {
        if (error)
            *error = QStringLiteral("no application called ") + id;
        return false;
    }
    m_launched.append({id, targets});
    return true;
}

bool FakeApplications::openUrl(const QUrl& url, QString* error)
{
    if (const QString why = openUrlRefusal(url); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    m_opened.append(url);
    return true;
}

} // namespace tessellon::platform

#include "moc_FakeApplications.cpp"

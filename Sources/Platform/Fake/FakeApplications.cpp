// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeApplications.h"

#include "Platform/OpenUrlPolicy.h"

namespace tessellon::platform {

std::optional<InstalledApp> FakeApplications::find(const QString& id) const
{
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

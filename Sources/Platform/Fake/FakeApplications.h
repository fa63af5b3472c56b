// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Applications.h"

#include <QHash>
#include <QPair>

namespace tessellon::platform {

// A fixed list of applications; launches and opened addresses are kept, nothing is started.
class FakeApplications : public Applications {
    Q_OBJECT

public:
    using Applications::Applications;

    bool isSupported() const override { return true; }
    QList<InstalledApp> installed() const override { return m_apps; }
    std::optional<InstalledApp> find(const QString& id) const override;
    QString iconFile(const QString& icon, int) const override { return m_icons.value(icon); }
    bool launch(const QString& id, const QList<QUrl>& targets = {}, QString* error = nullptr) override;
    // Refuses what the real one refuses.
    bool openUrl(const QUrl& url, QString* error = nullptr) override;

    // Test controls.
    void setInstalled(QList<InstalledApp> apps) { m_apps = std::move(apps); }
    void setIconFile(const QString& icon, const QString& file) { m_icons.insert(icon, file); }
    const QList<QPair<QString, QList<QUrl>>>& launched() const { return m_launched; }
    const QList<QUrl>& opened() const { return m_opened; }

private:
    QList<InstalledApp> m_apps;
    QHash<QString, QString> m_icons;
    QList<QPair<QString, QList<QUrl>>> m_launched;
    QList<QUrl> m_opened;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Applications.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace tessellon::platform {

// A fixed list of applications; launches and opened addresses are kept, nothing is started.
// The reading calls may run on any thread, as the real ones, while a test changes the list.
class FakeApplications : public Applications {
    Q_OBJECT

public:
    using Applications::Applications;

    bool isSupported() const override { return true; }
    QList<InstalledApp> installed() const override;
    QList<InstalledApp> entries() const override { return installed(); }
    std::optional<InstalledApp> find(const QString& id) const override;
    QString iconFile(const QString& icon, int) const override;
    bool launch(const QString& id, const QList<QUrl>& targets = {}, QString* error = nullptr) override;
    // Refuses what the real one refuses.
    bool openUrl(const QUrl& url, QString* error = nullptr) override;

    // Test controls.
    void setInstalled(QList<InstalledApp> apps);
    void setIconFile(const QString& icon, const QString& file);
    // Announces a change of the applications, as the real folders' watch does.
    void announceChange() { emit changed(); }
    const QList<QPair<QString, QList<QUrl>>>& launched() const { return m_launched; }
    const QList<QUrl>& opened() const { return m_opened; }

private:
    mutable QMutex m_mutex; // guards the list and the icons
    QList<InstalledApp> m_apps;
    QHash<QString, QString> m_icons;
    QList<QPair<QString, QList<QUrl>>> m_launched;
    QList<QUrl> m_opened;
};

} // namespace tessellon::platform

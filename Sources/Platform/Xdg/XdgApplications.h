// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Applications.h"

#include <QPointer>
#include <QStringList>

class QFileSystemWatcher;

namespace tessellon::platform {

class DesktopEntry;

// Applications from the XDG application folders ($XDG_DATA_HOME and $XDG_DATA_DIRS, each with
// "applications"), icons from the icon themes, and addresses handed to xdg-open. Nothing here
// goes through a shell: Exec lines are split into words and the program is started directly.
// The application folders (and their subfolders) are watched while changed() has a receiver.
class XdgApplications : public Applications {
    Q_OBJECT

public:
    // Our own desktop-entry id, left out of the list.
    static constexpr const char* ownId = "sh.tessellon.Tessellon";

    // `opener` is the program that gets addresses (xdg-open when empty).
    explicit XdgApplications(QObject* parent = nullptr, QString opener = {});

    bool isSupported() const override;
    QList<InstalledApp> installed() const override;
    QList<InstalledApp> entries() const override;
    std::optional<InstalledApp> find(const QString& id) const override;
    QString iconFile(const QString& icon, int size) const override;
    bool launch(const QString& id, const QList<QUrl>& targets = {}, QString* error = nullptr) override;
    bool openUrl(const QUrl& url, QString* error = nullptr) override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void followFolders();
    QStringList dataFolders() const;
    QStringList iconThemes() const;
    bool shows(const DesktopEntry& entry) const;
    InstalledApp appFrom(const QString& id, const DesktopEntry& entry) const;
    std::optional<QString> entryPath(const QString& id) const;

    QPointer<QFileSystemWatcher> m_watcher;
    QString m_opener;
    QString m_locale;
    QStringList m_desktops;
};

} // namespace tessellon::platform

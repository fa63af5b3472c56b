// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Applications.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace tessellon::platform {

class InotifyFolderWatcher;

// Applications from the XDG application folders ($XDG_DATA_HOME and $XDG_DATA_DIRS, each with
// "applications"), icons from the icon themes, and addresses handed to xdg-open. Nothing here
// goes through a shell: Exec lines are split into words and the program is started directly.
// The first look at the entries has them indexed on a worker (the object's thread only starts
// the work, from its event loop); from then on find(), entries() and installed() answer from
// memory (installed() still looks for TryExec programs), and the index is built again whenever
// something in the application folders changes. Until it is ready they read the folders. The application folders (and their subfolders)
// are watched while changed() has a receiver or an index is kept.
class XdgApplications : public Applications {
    Q_OBJECT

public:
    // Our own desktop-entry id, left out of the list.
    static constexpr const char* ownId = "sh.tessellon.Tessellon";

    // `opener` is the program that gets addresses (xdg-open when empty).
    explicit XdgApplications(QObject* parent = nullptr, QString opener = {});
    ~XdgApplications() override;

    // Whether the reading calls answer from the index now.
    bool isIndexed() const;

    bool isSupported() const override;
    QList<InstalledApp> installed() const override;
    QList<InstalledApp> entries() const override;
    std::optional<InstalledApp> find(const QString& id) const override;
    QString iconFile(const QString& icon, int size) const override;
    bool launch(const QString& id, const QList<QUrl>& targets = {}, QString* error = nullptr) override;
    bool openUrl(const QUrl& url, QString* error = nullptr) override;
    // Waits for the opener's exit, up to a budget: one still running then is taken as the
    // application it started, and is left running.
    void openUrlThen(const QUrl& url, std::function<void(QString why)> done) override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    struct Index;
    struct IndexState;

    void followFolders();
    QStringList dataFolders() const;
    QStringList iconThemes() const;
    std::optional<QString> entryPath(const QString& id) const;
    static std::shared_ptr<const Index> readIndex(const QStringList& dataFolders, const QString& locale, const QStringList& desktops);
    // The current index; none while it is built (the first call asks for it).
    std::shared_ptr<const Index> index() const;
    // The current index, else one read now on the calling thread.
    std::shared_ptr<const Index> indexOrRead() const;
    void startIndexing();
    void buildIndex();
    void foldersChanged();

    std::shared_ptr<IndexState> m_index;
    bool m_indexing = false;
    QPointer<InotifyFolderWatcher> m_watcher;
    // The opener's command line for the address; false, with why, when refused or missing.
    bool openerCommand(const QUrl& url, QString& program, QStringList& arguments, QString& why) const;

    QString m_opener;
    QString m_locale;
    QStringList m_desktops;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Updates/ReleaseFeed.h"
#include "Tessellon/App/Updates/Updater.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tessellon::app {

// What both real updaters share: the feed, a check every day (the first one a minute after
// start), and whether a check may start now.
class FeedUpdater : public QObject, public Updater {
    Q_OBJECT

public:
    FeedUpdater(QUrl feed, QString runningVersion, QObject* parent = nullptr);

    std::optional<QString> start(UpdaterDriver& driver) override;
    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    // What the daily timer does; public for tests.
    void checkInBackground();

protected:
    // A newer release was found; the updater reports it to the driver.
    virtual void found(const FeedRelease& release) = 0;
    virtual bool working() const { return false; }

    UpdaterDriver* driver() const { return m_driver; }
    QNetworkAccessManager& network() { return m_network; }
    const QString& runningVersion() const { return m_version; }
    static UpdateItem item(const FeedRelease& release) { return {release.version, release.notes}; }

private:
    void check();

    QString m_version;
    QNetworkAccessManager m_network;
    FeedClient m_feed;
    QTimer m_daily;
    UpdaterDriver* m_driver = nullptr;
};

// An executable the system's package manager installed: tells what is new, installs nothing.
class PackageManagedUpdater final : public FeedUpdater {
    Q_OBJECT

public:
    using FeedUpdater::FeedUpdater;
    Kind kind() const override { return Kind::packageManaged; }

protected:
    void found(const FeedRelease& release) override;
};

// An executable installed into a user prefix (cmake --install --prefix ~/.local): downloads the
// release archive over https, checks its size and Ed25519 signature before anything is
// unpacked, unpacks it safely, moves it into the prefix and starts the new executable once this
// process has ended.
class SelfInstalledUpdater final : public FeedUpdater {
    Q_OBJECT

public:
    struct Options {
        QUrl feed;
        QString runningVersion;
        QByteArray publicKey; // 32 bytes
        std::filesystem::path prefix;
        // Asked to end the application after the install; the new executable starts when the
        // process `waitForPid` has ended.
        std::function<void()> quit;
        qint64 waitForPid = 0;
    };

    explicit SelfInstalledUpdater(Options options, QObject* parent = nullptr);
    ~SelfInstalledUpdater() override;
    Kind kind() const override { return Kind::selfInstalled; }

    // Where downloads are unpacked: "share/tessellon/.update" in the prefix, so that moving them
    // into place is a rename on the same file system.
    std::filesystem::path stagingFolder() const;

protected:
    void found(const FeedRelease& release) override;
    bool working() const override { return m_download != nullptr || m_unpacking; }

private:
    UpdateReply reply(std::function<void(bool relaunch)> install);
    void download(const FeedRelease& release);
    void downloaded(const FeedRelease& release);
    void fail(const QString& clause, const FeedRelease& release);
    void installNow(bool relaunch);

    Options m_options;
    QPointer<QNetworkReply> m_download;
    std::unique_ptr<QFile> m_file;
    std::uint64_t m_received = 0;
    bool m_unpacking = false;
    std::optional<FeedRelease> m_ready; // downloaded, verified and unpacked
};

// Starts `executable` with `arguments` once the process `pid` has ended, from a detached shell
// that gets every text as an argument, never in its script.
bool relaunchAfterExit(qint64 pid, const QString& executable, const QStringList& arguments = {});

} // namespace tessellon::app

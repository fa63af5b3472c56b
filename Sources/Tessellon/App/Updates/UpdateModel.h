// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Updates/Updater.h"
#include "TessellonCore/Changelog.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

struct UpdatePhase {
    enum class Kind {
        downloading, // progress while the size is known
        failed,      // a user's check, or starting the updater, failed: message
        idle,
        checking,
        upToDate,
        installing,
        ready,         // downloaded and verified; waits for the user's install
        available,     // a newer release that the package manager installs
        installFailed, // the download, its checks or the install failed: message
    };
    Kind kind = Kind::idle;
    std::optional<double> progress;
    QString message;

    static UpdatePhase of(Kind kind) { return {kind, std::nullopt, {}}; }
    static UpdatePhase downloading(std::optional<double> progress) { return {Kind::downloading, progress, {}}; }
    static UpdatePhase failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }

    friend bool operator==(const UpdatePhase&, const UpdatePhase&) = default;
};

// Turns an updater's reports into what the updates section shows, answers its questions by fixed
// rules and tells the application when an update is ready. Main thread only.
//
// Made once by the main window's model with Defaults, the running version, the shipped change
// log (shippedReleases()) and makeUpdater(); the launch sequence sets onReady, calls start() and
// asks justUpdated(). The status menu and the updates section call checkForUpdates(); the
// section's "Install & Restart" and tessellon://update/install call install(); the island's
// dismissal of the update widget calls dismiss().
class UpdateModel : public QObject, private UpdaterDriver {
    Q_OBJECT

public:
    using Release = core::Changelog::Release;

    UpdateModel(platform::Defaults& defaults, QString version, std::vector<Release> releases, std::unique_ptr<Updater> updater,
                QObject* parent = nullptr);
    ~UpdateModel() override;

    // The release notes installed beside the executable (<prefix>/share/tessellon/CHANGELOG.md),
    // empty when missing or unreadable.
    static std::vector<Release> shippedReleases(const QString& executable);
    static QString shippedChangelogPath(const QString& executable);
    // This build's version (the project version).
    static QString buildVersion();

    const UpdatePhase& phase() const { return m_phase; }
    const std::optional<Release>& pending() const { return m_pending; }
    const QString& version() const { return m_version; }
    const std::vector<Release>& releases() const { return m_releases; }
    // None in a build without an update feed and in a build tree; also none when it failed to start.
    Updater* updater() const { return m_updater.get(); }
    // Whether this build has an updater at all (the section's "no update feed" text otherwise).
    bool hasUpdater() const { return m_hasUpdater; }
    bool askedByUser() const { return m_askedByUser; }
    bool waitsForInstall() const { return static_cast<bool>(m_installReply); }

    std::function<void(const Release&)> onReady = [](const Release&) {};

    void start();
    bool justUpdated();
    void install();
    // The application is quitting: a ready update is installed now, without a relaunch, as the
    // section's "or it installs when you quit" promises. The shell calls it at termination.
    void quitting();
    // A check the user asked for; nothing when the updater can't check now.
    void checkForUpdates();
    // The user turned the ready update down for now: the updater is told and the section goes back
    // to idle (no "Install & Restart" without an update to install).
    void dismiss();

signals:
    void phaseChanged();
    void pendingChanged();

private:
    void userCheckStarted() override;
    void updateFound(const UpdateItem& item, UpdateStage stage, UpdateReply reply) override;
    void noUpdateFound() override;
    void updaterError(const QString& description, bool whileInstalling) override;
    void downloadStarted() override;
    void expectedLength(std::uint64_t bytes) override;
    void received(std::uint64_t bytes) override;
    void unpackingStarted() override;
    void readyToInstall(UpdateReply reply) override;
    void installing() override;
    void dismissed() override;

    void setPhase(UpdatePhase phase);
    void readyStep(UpdateReply reply);
    bool holdsUpdate() const;

    platform::Defaults& m_defaults;
    UpdatePhase m_phase;
    std::optional<Release> m_pending;
    QString m_version;
    std::vector<Release> m_releases;
    std::unique_ptr<Updater> m_updater;
    bool m_hasUpdater = false;
    UpdateReply m_installReply;
    std::uint64_t m_expected = 0;
    std::uint64_t m_received = 0;
    bool m_askedByUser = false;
};

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessellon::app {

// The answer to a found or downloaded update.
// installOnQuit: the application is quitting; install without starting it again.
enum class UpdateChoice { install, installOnQuit, dismiss };
using UpdateReply = std::function<void(UpdateChoice)>;

// A newer release from the feed.
struct UpdateItem {
    QString version;
    QString notes; // Markdown; its "- " lines are the notes shown
};

enum class UpdateStage {
    notDownloaded, // answering install downloads it
    downloaded,    // verified and unpacked; answering install installs it
    installing,
    packageManaged, // the system's package manager installs it; the reply does nothing
};

// What an updater reports, on the main thread, in the order of an update's course.
class UpdaterDriver {
public:
    virtual ~UpdaterDriver() = default;
    virtual void userCheckStarted() = 0;
    virtual void updateFound(const UpdateItem& item, UpdateStage stage, UpdateReply reply) = 0;
    virtual void noUpdateFound() = 0;
    // A check failed, or (whileInstalling) a download, its verification or the install failed.
    virtual void updaterError(const QString& description, bool whileInstalling) = 0;
    virtual void downloadStarted() = 0;
    virtual void expectedLength(std::uint64_t bytes) = 0;
    virtual void received(std::uint64_t bytes) = 0;
    virtual void unpackingStarted() = 0;
    virtual void readyToInstall(UpdateReply reply) = 0;
    virtual void installing() = 0;
    // A reply was answered with dismiss.
    virtual void dismissed() = 0;
};

// Finds, fetches, checks and installs new versions. Main thread only.
class Updater {
public:
    enum class Kind { packageManaged, selfInstalled };

    virtual ~Updater() = default;
    virtual Kind kind() const = 0;
    // Starts automatic checks that report to `driver`; the error's description when it can't.
    virtual std::optional<QString> start(UpdaterDriver& driver) = 0;
    // False while a check or a download runs.
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0; // one the user asked for
};

// The feed and key this build was made with (the TESSELLON_UPDATE_FEED and
// TESSELLON_UPDATE_PUBLIC_KEY build options); the feed is empty in a build without one.
QString buildUpdateFeed();
QByteArray buildUpdatePublicKey(); // 32 raw bytes, or empty

// The updater that fits how `executable` was installed: none for a build without a feed or for
// an executable that isn't in a "bin" folder (a build tree); package-managed under /usr;
// self-installed in any other prefix (such as ~/.local).
std::unique_ptr<Updater> makeUpdater(const QString& executable, const QString& runningVersion);

} // namespace tessellon::app

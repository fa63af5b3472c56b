// SPDX-License-Identifier: MIT
#pragma once

#include "Support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessellon::testing {

// The folder of the pinned protocol peers in the build tree, with its packages installed by
// "npm ci" once: the first test process that needs them installs them while the others wait.
inline std::filesystem::path installedPeers()
{
    const char* folder = std::getenv("TESSELLON_PEERS");
    const char* npm = std::getenv("TESSELLON_NPM");
    if (!folder || !npm)
        throw std::runtime_error("TESSELLON_PEERS and TESSELLON_NPM must be set");
    const std::filesystem::path peers(folder);
    const int lock = ::open((peers / ".install-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock the peers folder");
    const auto stamp = peers / "node_modules" / ".installed-lock";
    // A failed install is remembered for a few minutes, so that the many test processes of one run
    // do not each wait for npm to fail again.
    const auto failed = peers / ".install-failed";
    const std::string wanted = readFile(peers / "package-lock.json");
    std::error_code ignored;
    if (std::filesystem::exists(failed) && readFile(failed) == wanted
        && std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(failed, ignored) < std::chrono::minutes(10)) {
        ::close(lock);
        throw std::runtime_error("npm could not install the protocol peers in " + peers.string()
            + " a moment ago (is the npm registry reachable?)");
    }
    if (!std::filesystem::exists(stamp) || readFile(stamp) != wanted) {
        QProcess install;
        install.setWorkingDirectory(QString::fromStdString(peers.string()));
        install.setProcessChannelMode(QProcess::ForwardedChannels);
        // The peers' own install scripts never run: the lock file pins what is fetched, not what runs.
        install.start(QString::fromUtf8(npm),
            {QStringLiteral("ci"), QStringLiteral("--ignore-scripts"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund")});
        if (!install.waitForFinished(300000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
            std::ofstream(failed, std::ios::binary | std::ios::trunc) << wanted;
            ::close(lock);
            throw std::runtime_error("npm could not install the protocol peers in " + peers.string()
                + " (is the npm registry reachable?)");
        }
        std::ofstream(stamp, std::ios::binary | std::ios::trunc) << wanted;
        std::filesystem::remove(failed, ignored);
    }
    ::close(lock);
    return peers;
}

// The folder of the node program the peers run with.
inline std::string nodeFolder()
{
    const char* node = std::getenv("TESSELLON_NODE");
    return node ? std::filesystem::path(node).parent_path().string() : std::string("/usr/bin");
}

// Processes events until the future is done; false when it is not done in time.
template <typename T>
bool settle(const QFuture<T>& future, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!future.isFinished() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Listeners queued before the result arrive now.
    QCoreApplication::processEvents();
    return future.isFinished();
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace tessellon::testing

// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <chrono>
#include <thread>

#include <signal.h>

namespace tessellon::testing {

// A folder of the test's own bound onto another by bindfs, whose daemon the test stops and starts
// again: what a stalled AppImage, sshfs or network home does to every look at a program's files.
// Attributes are never cached, so that each look asks the daemon.
class HungMount {
public:
    // False, with the reason, where FUSE can't mount here (no bindfs, no /dev/fuse, no permission).
    bool mount(const QString& source, const QString& target, QString& why)
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        const QFileInfo device(QStringLiteral("/dev/fuse"));
        if (bindfs.isEmpty() || !device.exists()) {
            why = QStringLiteral("bindfs or /dev/fuse is missing");
            return false;
        }
        if (!device.isReadable() || !device.isWritable()) {
            why = QStringLiteral("this user can't open /dev/fuse");
            return false;
        }
        m_target = target;
        m_daemon.start(bindfs, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("attr_timeout=0,entry_timeout=0"), source, target});
        if (!m_daemon.waitForStarted()) {
            why = QStringLiteral("bindfs did not start");
            return false;
        }
        // Mounted once the target shows the source's files.
        QElapsedTimer clock;
        clock.start();
        while (m_daemon.state() == QProcess::Running && QDir(target).isEmpty() && !clock.hasExpired(10000))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool mounted = m_daemon.state() == QProcess::Running && !QDir(target).isEmpty();
        if (!mounted)
            why = QStringLiteral("FUSE can't mount here: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return mounted;
    }
    void stop() { ::kill(pid_t(m_daemon.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_daemon.processId()), SIGCONT); }
    ~HungMount()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        resume();
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_target});
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QProcess m_daemon;
    QString m_target;
};

} // namespace tessellon::testing

// SPDX-License-Identifier: MIT
#pragma once

#include "XSession.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>

namespace tessellon::testing {

// The platform tests' accessible test window on the test's X server, its accessibility always on,
// started and waited for until it says "ready". Ended with the object, stopped or not.
class AccessibleWindow {
public:
    explicit AccessibleWindow(int readyWithin = 5000)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), {});
        m_ready = m_process.waitForStarted() && line(readyWithin) == "ready";
    }
    ~AccessibleWindow()
    {
        if (pid() > 0)
            ::kill(pid_t(pid()), SIGCONT);
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;

    bool ready() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    void write(const char* command) { m_process.write(command); }
    // Stops the window's process and waits until it really is stopped: the signal is only queued
    // when kill() returns, and a loaded machine may let the process answer a little longer.
    bool stop()
    {
        if (pid() <= 0 || ::kill(pid_t(pid()), SIGSTOP) != 0)
            return false;
        const QString stat = QStringLiteral("/proc/%1/stat").arg(pid());
        return waitFor([&] {
            QFile file(stat);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray fields = file.readAll();
            const auto end = fields.lastIndexOf(')');
            return end >= 0 && fields.size() > end + 2 && fields[end + 2] == 'T';
        }, std::chrono::seconds(2));
    }
    QByteArray line(int milliseconds = 5000)
    {
        // With the event loop running meanwhile, as the accessibility bus needs.
        waitFor([this] { return m_process.canReadLine(); }, std::chrono::milliseconds(milliseconds));
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace tessellon::testing

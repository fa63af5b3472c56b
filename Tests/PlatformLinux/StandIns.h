// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QStringList>

namespace tessellon::testing {

// The stand-in services, run on the test's session bus for as long as this object lives.
class StandIns {
public:
    explicit StandIns(const QStringList& services)
    {
        m_process.start(QStringLiteral(TESSELLON_SYSTEM_PYTHON), QStringList{QStringLiteral(TESSELLON_STANDINS)} + services);
        m_ready = m_process.waitForStarted() && answer() == "ready";
    }
    ~StandIns() { stop(); }
    bool ready() const { return m_ready; }
    // Sends one command; true once the services have acted on it. Lines printed before the
    // answer go to `output`.
    bool send(const char* command, QList<QByteArray>* output = nullptr)
    {
        m_process.write(QByteArray(command) + '\n');
        for (QByteArray line = answer(); !line.isEmpty(); line = answer()) {
            if (line == "ok")
                return true;
            if (output)
                output->append(line);
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    QByteArray answer()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return {};
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    bool m_ready = false;
};

} // namespace tessellon::testing

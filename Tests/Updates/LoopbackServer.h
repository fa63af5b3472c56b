// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace tessellon::tests {

// Runs the event loop until `done` holds or the time is up.
template <typename Done>
bool waitUntil(Done done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// https_server.py on 127.0.0.1 with a throwaway certificate that this process trusts.
class LoopbackServer {
public:
    LoopbackServer()
    {
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        EXPECT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAllStandardError().constData();
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(cert));
        QSslConfiguration::setDefaultConfiguration(configuration);

        m_process.start(QStringLiteral("python3"), {QStringLiteral(TESSELLON_HTTPS_SERVER), m_dir.path(), cert, key});
        EXPECT_TRUE(m_process.waitForReadyRead(20000)) << m_process.readAllStandardError().constData();
        m_port = m_process.readLine().trimmed().toInt();
        EXPECT_GT(m_port, 0);
    }
    ~LoopbackServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QString root() const { return m_dir.path(); }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(path)); }
    void serve(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("files")));
        QFile file(m_dir.filePath(QStringLiteral("files/") + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace tessellon::tests

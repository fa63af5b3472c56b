// SPDX-License-Identifier: MIT
#include "Tessellon/App/WriteFailureNotice.h"

#include "Platform/DesktopNotifications.h"
#include "Recorder/Recorder.h"

#include <utility>

namespace tessellon::app {

WriteFailureNotice::WriteFailureNotice(recorder::Recorder& recorder, platform::DesktopNotifications* notifications,
    std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_notifications(notifications)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &WriteFailureNotice::tell);
    connect(&m_recorder, &recorder::Recorder::writeErrorChanged, this, &WriteFailureNotice::update);
    if (m_notifications) {
        connect(m_notifications, &platform::DesktopNotifications::closed, this, [this](quint32 id) {
            if (id == m_shown)
                m_shown = 0;
        });
    }
    update();
}

WriteFailureNotice::~WriteFailureNotice()
{
    if (m_notifications && m_shown)
        m_notifications->close(m_shown);
}

QString WriteFailureNotice::title()
{
    return QStringLiteral("Tessellon can't save your activity");
}

QString WriteFailureNotice::body(const QString& error)
{
    return QStringLiteral("Writing to the activity database has failed for a minute (%1). Tessellon keeps what it records "
                          "in memory and writes it once the database takes writes again: free some disk space, or quit "
                          "the program that holds the database.")
        .arg(error);
}

void WriteFailureNotice::update()
{
    if (m_recorder.lastWriteError()) {
        // The first failure starts the minute; another error while it runs does not restart it.
        if (!m_told && !m_timer.isActive())
            m_timer.start();
        return;
    }
    m_timer.stop();
    if (m_notifications && m_shown)
        m_notifications->close(std::exchange(m_shown, 0));
    if (std::exchange(m_told, false))
        emit toldChanged();
}

void WriteFailureNotice::tell()
{
    const auto& error = m_recorder.lastWriteError();
    if (!error || m_told)
        return;
    const QString text = body(QString::fromStdString(*error));
    if (m_notifications && m_notifications->isSupported())
        m_shown = m_notifications->show(title(), text);
    if (!m_shown && fallback)
        fallback(title(), text);
    m_told = true;
    emit toldChanged();
}

} // namespace tessellon::app

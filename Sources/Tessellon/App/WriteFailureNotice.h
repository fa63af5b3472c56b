// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tessellon::platform {
class DesktopNotifications;
}
namespace tessellon::recorder {
class Recorder;
}

namespace tessellon::app {

// Tells the user once the recorder's writes have failed for a while (a full disk, a database
// another program keeps locked), as a desktop notification, or through `fallback` where no
// notification service runs. The recorder keeps what it could not write and tries again; a write
// that goes through takes the notice away. Main thread only.
class WriteFailureNotice : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDelay{60000};

    WriteFailureNotice(recorder::Recorder& recorder, platform::DesktopNotifications* notifications,
        std::chrono::milliseconds delay = defaultDelay, QObject* parent = nullptr);
    ~WriteFailureNotice() override;

    // Where the desktop shows no notifications: the tray's message, say.
    std::function<void(const QString& title, const QString& body)> fallback;

    bool told() const { return m_told; }
    static QString title();
    static QString body(const QString& error);

signals:
    void toldChanged();

private:
    void update();
    void tell();

    recorder::Recorder& m_recorder;
    platform::DesktopNotifications* m_notifications;
    QTimer m_timer; // runs only while writes fail and the user was not told yet
    bool m_told = false;
    quint32 m_shown = 0; // the notification on screen, 0 when none
};

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tessellon::platform {

// Turns the session's accessibility on while it lives, as the desktop's accessibility setting
// does: the accessibility bus service's org.a11y.Status IsEnabled. Toolkits that follow it read it
// when an application starts (Qt, Chromium, Firefox): from then on they show their windows on the
// accessibility bus, which the screen tools and the recording read. When it goes it turns it off
// again, if it was the one that turned it on. The service keeps the switch in the desktop's
// settings (GNOME's toolkit-accessibility), so it lasts across sessions until turned off.
// Nothing waits at the start; the end waits for the service at most half a second. Main thread.
class DBusAccessibilityStatus : public QObject {
    Q_OBJECT

public:
    explicit DBusAccessibilityStatus(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusAccessibilityStatus() override;

signals:
    // The switch was read and, when it was off, turned on (or the service did not answer).
    void settled();

private:
    QDBusConnection m_bus;
    bool m_turnedOn = false;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <array>

class QDBusMessage;

namespace tessellon::platform {

class BusNameOwner;

// The session's state from logind (PrepareForSleep; the session's Lock, Unlock, Active and
// LockedHint), from the screen saver's ActiveChanged, and, where the desktop publishes it, the
// displays' power-save mode (GNOME's display configuration). Elsewhere ScreensAsleep is
// unsupported here; the X server's X11ScreensAsleep follows it, merged with this one.
class DBusSession : public Session {
    Q_OBJECT

public:
    // `system` is where logind lives, `session` where the screen saver lives.
    explicit DBusSession(QObject* parent = nullptr, QDBusConnection system = QDBusConnection::systemBus(),
        QDBusConnection session = QDBusConnection::sessionBus());

    bool isSupported(Reason reason) const override;
    bool holds(Reason reason) const override { return m_holds[size_t(reason)]; }

private slots:
    void onPrepareForSleep(bool start, const QDBusMessage& message);
    void onLock(const QDBusMessage& message);
    void onUnlock(const QDBusMessage& message);
    void onSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);
    void onScreenSaverActive(bool active, const QDBusMessage& message);
    void onDisplayProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);

private:
    // Asks logind for our session, the lookup at `step` and on; nothing waits for the answers.
    void findSession(int step);
    void followSession(const QString& path);
    void readSession();
    void sessionPropertiesChanged(const QVariantMap& changed, const QStringList& invalidated);
    void setScreenSaverActive(bool active);
    void displayPropertiesChanged(const QVariantMap& changed, const QStringList& invalidated);
    void set(Reason reason, bool holds);
    void setLocked();
    void readDisplayPower();

    QDBusConnection m_system;
    QDBusConnection m_session;
    // Only each service's own signals count.
    BusNameOwner* m_logind = nullptr;
    BusNameOwner* m_screenSaver = nullptr;
    BusNameOwner* m_displays = nullptr;
    QString m_sessionPath; // once logind has named it
    std::array<bool, 4> m_holds{};
    bool m_logindLocked = false;
    bool m_screenSaverActive = false;
    bool m_displayPower = false; // the display configuration service answered
};

} // namespace tessellon::platform

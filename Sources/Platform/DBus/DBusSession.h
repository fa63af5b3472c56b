// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <array>

namespace tessellon::platform {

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
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();
    void onSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreenSaverActive(bool active);
    void onDisplayProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void findSession();
    void readSession();
    void set(Reason reason, bool holds);
    void setLocked();
    void readDisplayPower();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    std::array<bool, 4> m_holds{};
    bool m_logindLocked = false;
    bool m_screenSaverActive = false;
    bool m_displayPower = false; // the display configuration service answered
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusSession.h"

#include "Platform/DBus/BusNameOwner.h"
#include "Platform/DBus/OrderedCall.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcSession, "sh.tessellon.app.session")

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString displayConfig = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString displayConfigPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
constexpr int lookupTimeoutMs = 1000;

} // namespace

DBusSession::DBusSession(QObject* parent, QDBusConnection system, QDBusConnection session)
    : Session(parent)
    , m_system(std::move(system))
    , m_session(std::move(session))
{
    // Signals are matched by path and checked against their service's owner: given a service's
    // name, Qt would wait for the bus to say who owns it, and this is made while the app starts.
    if (m_system.isConnected()) {
        m_logind = new BusNameOwner(m_system, logind, this);
        m_system.connect(QString(), managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool, QDBusMessage)));
        findSession(0);
    }
    if (m_session.isConnected()) {
        m_screenSaver = new BusNameOwner(m_session, screenSaver, this);
        m_session.connect(QString(), screenSaverPath, screenSaver, QStringLiteral("ActiveChanged"), this,
            SLOT(onScreenSaverActive(bool, QDBusMessage)));
        // State reads come in order with the change signals, so an older answer never follows a newer change.
        callInOrder(m_session, QDBusMessage::createMethodCall(screenSaver, screenSaverPath, screenSaver, QStringLiteral("GetActive")), this,
            [this](const QDBusMessage& answer) {
                const QDBusReply<bool> reply = answer;
                if (reply.isValid())
                    setScreenSaverActive(reply.value());
            });
        m_displays = new BusNameOwner(m_session, displayConfig, this);
        m_session.connect(QString(), displayConfigPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
            SLOT(onDisplayProperties(QString, QVariantMap, QStringList, QDBusMessage)));
        readDisplayPower();
    }
}

void DBusSession::readDisplayPower()
{
    QDBusMessage get = QDBusMessage::createMethodCall(displayConfig, displayConfigPath, propertiesInterface, QStringLiteral("Get"));
    get << displayConfig << QStringLiteral("PowerSaveMode");
    callInOrder(m_session, get, this, [this](const QDBusMessage& answer) {
        const QDBusReply<QDBusVariant> reply = answer;
        if (!reply.isValid())
            return;
        m_displayPower = true;
        displayPropertiesChanged({{QStringLiteral("PowerSaveMode"), reply.value().variant()}}, {});
    });
}

void DBusSession::onDisplayProperties(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface == displayConfig && m_displays->sent(message))
        displayPropertiesChanged(changed, invalidated);
}

void DBusSession::displayPropertiesChanged(const QVariantMap& changed, const QStringList& invalidated)
{
    // 0 is on; standby, suspend and off all mean the screens sleep.
    if (const auto mode = changed.find(QStringLiteral("PowerSaveMode")); mode != changed.end()) {
        m_displayPower = true;
        set(Reason::ScreensAsleep, mode->toInt() != 0);
    } else if (invalidated.contains(QStringLiteral("PowerSaveMode"))) {
        readDisplayPower();
    }
}

void DBusSession::findSession(int step)
{
    // Our own session: by process, else by the id the login gave us, else the user's display session.
    const auto lookup = [](const QString& method, const QVariant& argument) {
        QDBusMessage call = QDBusMessage::createMethodCall(logind, managerPath, managerInterface, method);
        call << argument;
        return call;
    };
    QList<QDBusMessage> lookups{lookup(QStringLiteral("GetSessionByPID"), quint32(::getpid()))};
    if (const QString id = qEnvironmentVariable("XDG_SESSION_ID"); !id.isEmpty())
        lookups << lookup(QStringLiteral("GetSession"), id);
    lookups << lookup(QStringLiteral("GetSession"), QStringLiteral("auto"));
    if (step >= lookups.size()) {
        qCInfo(lcSession) << "no login session found; sleep, lock and session changes are not followed";
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(lookups[step], lookupTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isValid() && !reply.value().path().isEmpty()) {
            followSession(reply.value().path());
            return;
        }
        const QString error = reply.error().name();
        if (error == u"org.freedesktop.DBus.Error.ServiceUnknown" || error == u"org.freedesktop.DBus.Error.NoReply") {
            qCInfo(lcSession) << "no login session found; sleep, lock and session changes are not followed";
            return;
        }
        findSession(step + 1);
    });
}

void DBusSession::followSession(const QString& path)
{
    m_sessionPath = path;
    m_system.connect(QString(), m_sessionPath, sessionInterface, QStringLiteral("Lock"), this, SLOT(onLock(QDBusMessage)));
    m_system.connect(QString(), m_sessionPath, sessionInterface, QStringLiteral("Unlock"), this, SLOT(onUnlock(QDBusMessage)));
    m_system.connect(QString(), m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(onSessionProperties(QString, QVariantMap, QStringList, QDBusMessage)));
    readSession();
}

void DBusSession::readSession()
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(logind, m_sessionPath, propertiesInterface, QStringLiteral("GetAll"));
    getAll << sessionInterface;
    callInOrder(m_system, getAll, this, [this](const QDBusMessage& answer) {
        const QDBusReply<QVariantMap> reply = answer;
        if (reply.isValid())
            sessionPropertiesChanged(reply.value(), {});
    });
}

bool DBusSession::isSupported(Reason reason) const
{
    switch (reason) {
    case Reason::Asleep:
    case Reason::Inactive:
        return !m_sessionPath.isEmpty();
    case Reason::Locked:
        return !m_sessionPath.isEmpty() || m_session.isConnected();
    case Reason::ScreensAsleep:
        return m_displayPower;
    }
    return false;
}

void DBusSession::set(Reason reason, bool holds)
{
    bool& value = m_holds[size_t(reason)];
    if (value == holds)
        return;
    value = holds;
    emit changed(reason, holds);
}

void DBusSession::setLocked()
{
    set(Reason::Locked, m_logindLocked || m_screenSaverActive);
}

void DBusSession::onPrepareForSleep(bool start, const QDBusMessage& message)
{
    if (m_logind->sent(message))
        set(Reason::Asleep, start);
}

void DBusSession::onLock(const QDBusMessage& message)
{
    if (!m_logind->sent(message))
        return;
    m_logindLocked = true;
    setLocked();
}

void DBusSession::onUnlock(const QDBusMessage& message)
{
    if (!m_logind->sent(message))
        return;
    m_logindLocked = false;
    setLocked();
}

void DBusSession::onSessionProperties(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface == sessionInterface && m_logind->sent(message))
        sessionPropertiesChanged(changed, invalidated);
}

void DBusSession::sessionPropertiesChanged(const QVariantMap& changed, const QStringList& invalidated)
{
    if (const auto active = changed.find(QStringLiteral("Active")); active != changed.end())
        set(Reason::Inactive, !active->toBool());
    if (const auto locked = changed.find(QStringLiteral("LockedHint")); locked != changed.end()) {
        m_logindLocked = locked->toBool();
        setLocked();
    }
    if (invalidated.contains(QStringLiteral("Active")) || invalidated.contains(QStringLiteral("LockedHint")))
        readSession();
}

void DBusSession::onScreenSaverActive(bool active, const QDBusMessage& message)
{
    if (m_screenSaver->sent(message))
        setScreenSaverActive(active);
}

void DBusSession::setScreenSaverActive(bool active)
{
    m_screenSaverActive = active;
    setLocked();
}

} // namespace tessellon::platform

#include "moc_DBusSession.cpp"

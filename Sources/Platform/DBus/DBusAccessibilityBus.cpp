// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusAccessibilityBus.h"

#include "Platform/DBus/BusNameOwner.h"

#include <QDBusConnectionInterface>

namespace tessellon::platform {

namespace {

const QString launcher = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");

} // namespace

DBusAccessibilityBus::DBusAccessibilityBus(QObject* parent, QDBusConnection session)
    : AccessibilityBus(parent)
    , m_session(std::move(session))
{
    if (!m_session.isConnected())
        return;
    // Matched by path and checked against the launcher: given its name, Qt would wait for the bus.
    // Its coming and going is told once its owner is known, so its signals count from then on.
    m_launcher = new BusNameOwner(m_session, launcher, this);
    connect(m_launcher, &BusNameOwner::ownerChanged, this, &AccessibilityBus::changed);
    m_session.connect(QString(), launcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
        this, SLOT(onStatusProperties(QString, QVariantMap, QStringList, QDBusMessage)));
}

bool DBusAccessibilityBus::isRunning() const
{
    if (!m_session.isConnected() || !m_session.interface())
        return false;
    // A launcher followed as running is running: the bus is asked only when it may just have come
    // (a reader starts it on demand, and its notice is yet to arrive), never while it runs.
    if (m_launcher && !m_launcher->owner().isEmpty())
        return true;
    const auto reply = m_session.interface()->isServiceRegistered(launcher);
    return reply.isValid() && reply.value();
}

void DBusAccessibilityBus::onStatusProperties(const QString& interface, const QVariantMap&, const QStringList&, const QDBusMessage& message)
{
    if (interface == statusInterface && m_launcher->sent(message))
        emit changed();
}

} // namespace tessellon::platform

#include "moc_DBusAccessibilityBus.cpp"

// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusOverviewWatch.h"

#include "Platform/DBus/BusNameOwner.h"
#include "Platform/DBus/OrderedCall.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace tessellon::platform {

namespace {
const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString interfaceName = QStringLiteral("org.gnome.Shell");
const QString shellPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProperty = QStringLiteral("OverviewActive");
} // namespace

DBusOverviewWatch::DBusOverviewWatch(QDBusConnection bus, QObject* parent)
    : OverviewWatch(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_shell = new BusNameOwner(m_bus, shellService, this);
    m_bus.connect(QString(), shellPath, shellPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    connect(m_shell, &BusNameOwner::ownerChanged, this, [this](const QString& owner) {
        if (owner.isEmpty()) {
            ++m_reads;
            set(false);
        } else {
            read();
        }
    });
}

void DBusOverviewWatch::read()
{
    auto call = QDBusMessage::createMethodCall(m_shell->owner(), shellPath, shellPropertiesInterface, QStringLiteral("Get"));
    call << interfaceName << activeProperty;
    const quint64 number = ++m_reads;
    // In order with the shell's signals: an answer read before a change is applied before it.
    callInOrder(m_bus, call, this, [this, number](const QDBusMessage& answer) {
        if (number != m_reads)
            return;
        const QDBusReply<QDBusVariant> reply = answer;
        set(reply.isValid() && reply.value().variant().toBool());
    }, 2000);
}

void DBusOverviewWatch::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface != interfaceName || !m_shell->sent(message))
        return;
    if (const auto it = changed.find(activeProperty); it != changed.end())
        set(it->toBool());
    else if (invalidated.contains(activeProperty))
        read();
}

void DBusOverviewWatch::set(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit changed();
}

} // namespace tessellon::platform

#include "moc_DBusOverviewWatch.cpp"

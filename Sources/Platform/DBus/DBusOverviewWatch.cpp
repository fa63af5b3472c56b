// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusOverviewWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tessellon::platform {

namespace {
const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString interfaceName = QStringLiteral("org.gnome.Shell");
const QString activeProperty = QStringLiteral("OverviewActive");
} // namespace

DBusOverviewWatch::DBusOverviewWatch(QDBusConnection bus, QObject* parent)
    : OverviewWatch(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* owner = new QDBusServiceWatcher(shellService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString&, const QString& now) {
        if (now.isEmpty())
            set(false);
        else
            read();
    });
    read();
}

void DBusOverviewWatch::read()
{
    auto call = QDBusMessage::createMethodCall(shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interfaceName << activeProperty;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        set(!reply.isError() && reply.value().variant().toBool());
    });
}

void DBusOverviewWatch::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != interfaceName)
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

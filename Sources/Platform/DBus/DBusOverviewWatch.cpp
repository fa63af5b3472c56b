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
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProperty = QStringLiteral("OverviewActive");
} // namespace

DBusOverviewWatch::DBusOverviewWatch(QDBusConnection bus, QObject* parent)
    : OverviewWatch(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Matched by path alone: given the shell's well-known name, Qt would look its owner up with a
    // call that waits for the bus. The sender is checked against the owner here instead.
    m_bus.connect(QString(), shellPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    auto* owner = new QDBusServiceWatcher(shellService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& now) { setOwner(now); });
    askOwner();
}

void DBusOverviewWatch::askOwner()
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << shellService;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QString> reply = *done;
        // The bus answers in order: an owner change it told of before this answer is in it.
        setOwner(reply.isError() ? QString() : reply.value());
    });
}

void DBusOverviewWatch::setOwner(const QString& owner)
{
    m_owner = owner;
    if (owner.isEmpty()) {
        ++m_reads;
        set(false);
    } else {
        read();
    }
}

void DBusOverviewWatch::read()
{
    auto call = QDBusMessage::createMethodCall(m_owner, shellPath, propertiesInterface, QStringLiteral("Get"));
    call << interfaceName << activeProperty;
    const quint64 number = ++m_reads;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, number](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (number != m_reads)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *done;
        set(!reply.isError() && reply.value().variant().toBool());
    });
}

void DBusOverviewWatch::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface != interfaceName || m_owner.isEmpty() || message.service() != m_owner)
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

// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusPower.h"

#include "Platform/DBus/BusNameOwner.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tessellon::platform {

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString profiles = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString dbusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

bool isPowerSaver(const QVariant& profile)
{
    return profile.toString() == u"power-saver";
}

} // namespace

DBusPower::DBusPower(QObject* parent, QDBusConnection system)
    : Power(parent)
    , m_system(std::move(system))
{
    if (!m_system.isConnected())
        return;
    // Matched by path and checked against each service's owner: given a service's name, Qt would
    // wait for the bus to say who owns it.
    m_upower = new BusNameOwner(m_system, upower, this);
    m_profiles = new BusNameOwner(m_system, profiles, this);
    m_system.connect(QString(), upowerPath, dbusProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onUPowerProperties(QString, QVariantMap, QStringList, QDBusMessage)));
    m_system.connect(QString(), profilesPath, dbusProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onProfileProperties(QString, QVariantMap, QStringList, QDBusMessage)));
    connect(m_upower, &BusNameOwner::ownerChanged, this, [this](const QString& owner) {
        ++m_upowerGeneration;
        owner.isEmpty() ? setOnBattery(false) : readUPower();
    });
    connect(m_profiles, &BusNameOwner::ownerChanged, this, [this](const QString& owner) {
        ++m_profileGeneration;
        owner.isEmpty() ? setLowPower(false) : readProfile();
    });
    readUPower();
    readProfile();
}

void DBusPower::readUPower()
{
    QDBusMessage get = QDBusMessage::createMethodCall(upower, upowerPath, dbusProperties, QStringLiteral("Get"));
    get << upower << QStringLiteral("OnBattery");
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation = ++m_upowerGeneration](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *c;
        if (generation == m_upowerGeneration)
            setOnBattery(reply.isValid() && reply.value().variant().toBool());
    });
}

void DBusPower::readProfile()
{
    QDBusMessage get = QDBusMessage::createMethodCall(profiles, profilesPath, dbusProperties, QStringLiteral("Get"));
    get << profiles << QStringLiteral("ActiveProfile");
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation = ++m_profileGeneration](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *c;
        if (generation == m_profileGeneration)
            setLowPower(reply.isValid() && isPowerSaver(reply.value().variant()));
    });
}

void DBusPower::onUPowerProperties(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface != upower || !m_upower->sent(message))
        return;
    if (const auto value = changed.find(QStringLiteral("OnBattery")); value != changed.end()) {
        ++m_upowerGeneration;
        setOnBattery(value->toBool());
    } else if (invalidated.contains(QStringLiteral("OnBattery"))) {
        readUPower();
    }
}

void DBusPower::onProfileProperties(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message)
{
    if (interface != profiles || !m_profiles->sent(message))
        return;
    if (const auto value = changed.find(QStringLiteral("ActiveProfile")); value != changed.end()) {
        ++m_profileGeneration;
        setLowPower(isPowerSaver(*value));
    } else if (invalidated.contains(QStringLiteral("ActiveProfile"))) {
        readProfile();
    }
}

void DBusPower::setOnBattery(bool value)
{
    if (m_onBattery == value)
        return;
    m_onBattery = value;
    emit onBatteryChanged(value);
}

void DBusPower::setLowPower(bool value)
{
    if (m_lowPower == value)
        return;
    m_lowPower = value;
    emit lowPowerChanged(value);
}

} // namespace tessellon::platform

#include "moc_DBusPower.cpp"

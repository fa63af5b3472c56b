// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Power.h"

#include <QDBusConnection>
#include <QVariantMap>

class QDBusMessage;

namespace tessellon::platform {

class BusNameOwner;

// OnBattery from UPower and the active profile of power-profiles-daemon ("power-saver" is low
// power), both followed through PropertiesChanged. A service that is missing or goes away reads
// as on mains and not low power; one that appears later is read then.
class DBusPower : public Power {
    Q_OBJECT

public:
    // `system` is where the services live.
    explicit DBusPower(QObject* parent = nullptr, QDBusConnection system = QDBusConnection::systemBus());

    bool onBattery() const override { return m_onBattery; }
    bool lowPower() const override { return m_lowPower; }

private slots:
    void onUPowerProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);
    void onProfileProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);

private:
    void readUPower();
    void readProfile();
    void setOnBattery(bool value);
    void setLowPower(bool value);

    QDBusConnection m_system;
    // Only each service's own signals count.
    BusNameOwner* m_upower = nullptr;
    BusNameOwner* m_profiles = nullptr;
    bool m_onBattery = false;
    bool m_lowPower = false;
    // Replies that come back after a newer read or after the service left are dropped.
    quint64 m_upowerGeneration = 0;
    quint64 m_profileGeneration = 0;
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QVariantMap>

class QDBusMessage;

namespace tessellon::platform {

class BusNameOwner;

// The bus launcher's name org.a11y.Bus on the session bus, followed through the bus's own
// NameOwnerChanged, and the launcher's org.a11y.Status properties (IsEnabled, the switch that
// toolkits follow) through PropertiesChanged. Nothing is polled.
class DBusAccessibilityBus : public AccessibilityBus {
    Q_OBJECT

public:
    explicit DBusAccessibilityBus(QObject* parent = nullptr, QDBusConnection session = QDBusConnection::sessionBus());

    // Running as followed; else asks the session bus itself, which answers at once: right also
    // before the first answer arrives, and after a reader started the launcher on demand.
    bool isRunning() const override;

private slots:
    void onStatusProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);

private:
    QDBusConnection m_session;
    BusNameOwner* m_launcher = nullptr; // only its signals count
};

} // namespace tessellon::platform

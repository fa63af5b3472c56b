// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace tessellon::testing {

// GNOME Shell's overview property on the test's session bus, under the real name.
class ShellStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
    Q_PROPERTY(bool OverviewActive READ overviewActive)

public:
    explicit ShellStandIn(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    bool start()
    {
        return m_bus.registerObject(QStringLiteral("/org/gnome/Shell"), this, QDBusConnection::ExportAllProperties)
            && m_bus.registerService(QStringLiteral("org.gnome.Shell"));
    }
    bool overviewActive() const { return m_active; }
    void setOverviewActive(bool active)
    {
        m_active = active;
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.gnome.Shell") << QVariantMap{{QStringLiteral("OverviewActive"), active}} << QStringList();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    bool m_active = false;
};

} // namespace tessellon::testing

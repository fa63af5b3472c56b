// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/OverviewWatch.h"

#include <QDBusConnection>

namespace tessellon::platform {

// GNOME Shell's OverviewActive on the session bus, followed through its change signal; without
// GNOME Shell on the bus the overview never reads as open. Uses the bus connection it is given
// (the process's session bus by default) on the main thread.
class DBusOverviewWatch final : public OverviewWatch {
    Q_OBJECT

public:
    explicit DBusOverviewWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    bool isOpen() const override { return m_open; }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void set(bool open);

    QDBusConnection m_bus;
    bool m_open = false;
};

} // namespace tessellon::platform

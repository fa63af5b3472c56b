// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/OverviewWatch.h"

#include <QDBusConnection>

class QDBusMessage;

namespace tessellon::platform {

class BusNameOwner;

// GNOME Shell's OverviewActive on the session bus, followed through its change signal; without
// GNOME Shell on the bus the overview never reads as open. Uses the bus connection it is given
// (the process's session bus by default) on the main thread, and never waits for the bus: it
// starts while the island is being put up, and the shell's answers come when they come.
class DBusOverviewWatch final : public OverviewWatch {
    Q_OBJECT

public:
    explicit DBusOverviewWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    bool isOpen() const override { return m_open; }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated, const QDBusMessage& message);

private:
    void read();
    void set(bool open);

    QDBusConnection m_bus;
    // Only the shell's own signals count.
    BusNameOwner* m_shell = nullptr;
    // Each read's number: an answer counts only while it is the latest.
    quint64 m_reads = 0;
    bool m_open = false;
};

} // namespace tessellon::platform

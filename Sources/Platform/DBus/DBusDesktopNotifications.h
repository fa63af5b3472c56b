// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QList>
#include <QSet>

class QDBusMessage;

namespace tessellon::platform {

class BusNameOwner;

// org.freedesktop.Notifications on the session bus. Texts are escaped where the server reads
// markup, so a title or body can never bring in links or pictures.
class DBusDesktopNotifications : public DesktopNotifications {
    Q_OBJECT

public:
    explicit DBusDesktopNotifications(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());

    bool isSupported() override;
    quint32 show(const QString& title, const QString& body) override;
    void close(quint32 id) override;

private slots:
    void onActionInvoked(quint32 id, const QString& action, const QDBusMessage& message);
    void onClosed(quint32 id, quint32 reason, const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    BusNameOwner* m_server = nullptr; // only its signals count
    QSet<quint32> m_ours;   // shown and not closed
    QList<quint32> m_recent; // the last ids shown
    int m_markup = -1; // -1 not asked yet
};

} // namespace tessellon::platform

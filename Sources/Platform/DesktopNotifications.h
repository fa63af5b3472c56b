// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace tessellon::platform {

// Notifications shown to the user by the desktop's notification service. Main thread only.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when no notification service runs; show() then gives 0.
    virtual bool isSupported() = 0;
    // Shows a notification with plain texts; its id, or 0 when it could not be shown.
    virtual quint32 show(const QString& title, const QString& body) = 0;
    // Takes a notification of ours away; unknown ids are ignored.
    virtual void close(quint32 id) = 0;

signals:
    // The user clicked one of our notifications.
    void clicked(quint32 id);
    // One of our notifications went away (clicked, dismissed, expired or closed).
    void closed(quint32 id);
};

} // namespace tessellon::platform

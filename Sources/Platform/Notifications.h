// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

namespace tessellon::platform {

// Notifications between processes of the same user: a name and a map of string values.
// Main thread only.
class Notifications : public QObject {
    Q_OBJECT

public:
    using UserInfo = QMap<QString, QString>;

    using QObject::QObject;

    // False when there is no channel to post on (no session bus); posts are then lost.
    virtual bool isSupported() const = 0;
    // Sends the notification to every observer of this user. False when it could not be sent.
    virtual bool post(const QString& name, const UserInfo& userInfo) = 0;
    // From now on, notifications of `name` from this user arrive through received().
    virtual void observe(const QString& name) = 0;

signals:
    void received(const QString& name, const tessellon::platform::Notifications::UserInfo& userInfo);
};

} // namespace tessellon::platform

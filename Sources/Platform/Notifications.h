// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace tessellon::platform {

// Notifications between processes of the same user: a name and a map of values.
// Main thread only.
class Notifications : public QObject {
    Q_OBJECT

public:
    using UserInfo = QMap<QString, QString>;

    // Posted by no program: observers get it once the media players on the session bus are known
    // and again whenever one comes or goes, with "present" (a Boolean) saying whether any is there.
    // Widgets watch it instead of asking the bus again and again.
    static constexpr const char* mediaPlayers = "media-players";

    using QObject::QObject;

    // False when there is no channel to post on (no session bus); posts are then lost.
    virtual bool isSupported() const = 0;
    // Sends the notification to every observer of this user. False when it could not be sent.
    virtual bool post(const QString& name, const UserInfo& userInfo) = 0;
    // From now on, notifications of `name` from this user arrive through received() and
    // receivedData().
    virtual void observe(const QString& name) = 0;

    // What received() carries for a notification with these values: the texts, or nothing when
    // any value is not a text.
    static UserInfo texts(const core::JSONValue::Object& data)
    {
        UserInfo userInfo;
        for (const auto& [key, value] : data) {
            const std::string* text = value.string();
            if (!text)
                return {};
            userInfo.insert(QString::fromStdString(key), QString::fromStdString(*text));
        }
        return userInfo;
    }

signals:
    // A notification whose values are all texts; one holding any other value arrives with an
    // empty map, as a request that cannot be read.
    void received(const QString& name, const tessellon::platform::Notifications::UserInfo& userInfo);
    // The same notification with its values as they were posted: numbers, Booleans, lists and
    // objects kept. Emitted right after received().
    void receivedData(const QString& name, const tessellon::core::JSONValue::Object& data);
};

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"

#include <QList>
#include <QPair>
#include <QSet>

namespace tessellon::platform {

// In-process notifications: a post reaches this object's own observers at once.
class FakeNotifications : public Notifications {
    Q_OBJECT

public:
    using Notifications::Notifications;

    bool isSupported() const override { return m_supported; }
    bool post(const QString& name, const UserInfo& userInfo) override;
    void observe(const QString& name) override { m_observed.insert(name); }

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    const QList<QPair<QString, UserInfo>>& posted() const { return m_posted; }
    // A notification from another process of this user, with values of any kind; delivered when
    // its name is observed.
    void deliver(const QString& name, const core::JSONValue::Object& data);

private:
    bool m_supported = true;
    QSet<QString> m_observed;
    QList<QPair<QString, UserInfo>> m_posted;
};

} // namespace tessellon::platform

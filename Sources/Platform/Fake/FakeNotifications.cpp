// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeNotifications.h"

namespace tessellon::platform {

bool FakeNotifications::post(const QString& name, const UserInfo& userInfo)
{
    if (!m_supported)
        return false;
    m_posted.append({name, userInfo});
    core::JSONValue::Object data;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        data.insert_or_assign(it.key().toStdString(), core::JSONValue(it.value().toStdString()));
    deliver(name, data);
    return true;
}

void FakeNotifications::deliver(const QString& name, const core::JSONValue::Object& data)
{
    if (!m_observed.contains(name))
        return;
    emit received(name, texts(data));
    emit receivedData(name, data);
}

} // namespace tessellon::platform

#include "moc_FakeNotifications.cpp"

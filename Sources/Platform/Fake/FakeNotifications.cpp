// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeNotifications.h"

namespace tessellon::platform {

bool FakeNotifications::post(const QString& name, const UserInfo& userInfo)
{
    if (!m_supported)
        return false;
    m_posted.append({name, userInfo});
    if (m_observed.contains(name))
        emit received(name, userInfo);
    return true;
}

} // namespace tessellon::platform

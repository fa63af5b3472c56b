// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeSingleInstance.h"

namespace tessellon::platform {

bool FakeSingleInstance::forward(const QStringList& arguments)
{
    if (!m_otherRunning)
        return false;
    m_forwarded.append(acceptedArguments(arguments));
    return true;
}

} // namespace tessellon::platform

#include "moc_FakeSingleInstance.cpp"

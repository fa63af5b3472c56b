// SPDX-License-Identifier: MIT
#include "Platform/KeyTap.h"

namespace tessellon::platform {

QString KeyTap::describe(GrabResult result)
{
    switch (result) {
    case GrabResult::grabbed:
        return QStringLiteral("ready");
    case GrabResult::heldByAnotherProgram:
        return QStringLiteral("held by another program");
    case GrabResult::unsupported:
        return QStringLiteral("global shortcuts need an X11 session");
    case GrabResult::failed:
        break;
    }
    return QStringLiteral("could not be registered");
}

} // namespace tessellon::platform

#include "moc_KeyTap.cpp"

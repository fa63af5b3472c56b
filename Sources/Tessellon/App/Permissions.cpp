// SPDX-License-Identifier: MIT
#include "Tessellon/App/Permissions.h"

#include <QtGlobal>

namespace tessellon::app {

int Permissions::missing() const
{
    return int(!accessibility) + int(!inputMonitoring) + int(!screenRecording);
}

Permissions permissionsFrom(const PermissionFacts& facts)
{
    if (facts.wayland)
        return {};
    return {facts.titlesReadable && facts.accessibilityBus, facts.keyTapRuns, facts.captureWorks};
}

QString permissionExplanation(Permission permission, const PermissionFacts& facts)
{
    const Permissions now = permissionsFrom(facts);
    if (facts.wayland)
        return QStringLiteral("Tessellon needs an X11 session to see windows, typing and the screen. Log out and pick "
                              "an X11 (Xorg) session on the login screen.");
    switch (permission) {
    case Permission::accessibility:
        if (now.accessibility)
            return {};
        if (!facts.titlesReadable)
            return QStringLiteral("Tessellon can't read window titles: the window manager doesn't publish them. "
                                  "A window manager that follows the EWMH standard does.");
        return QStringLiteral("Tessellon reads the controls of windows through the accessibility bus, which is off. "
                              "Turn on assistive technologies in your desktop's accessibility settings; Tessellon "
                              "notices within a few seconds.");
    case Permission::inputMonitoring:
        if (now.inputMonitoring)
            return {};
        return QStringLiteral("Tessellon counts typing and clicks through the X server's input extension (XInput 2), "
                              "which this display doesn't offer.");
    case Permission::screenRecording:
        if (now.screenRecording)
            return {};
        return QStringLiteral("Tessellon reads windows by capturing them from the X server, which doesn't work on "
                              "this display.");
    }
    return {};
}

bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay)
{
    return sessionType.compare(u"wayland", Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

bool isWaylandSession()
{
    return isWaylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

PermissionFacts PermissionCheck::facts() const
{
    PermissionFacts facts;
    facts.wayland = wayland;
    if (wayland)
        return facts;
    facts.titlesReadable = titlesReadable();
    facts.accessibilityBus = accessibilityBus();
    facts.keyTapRuns = keyTapRuns();
    facts.captureWorks = captureWorks();
    return facts;
}

} // namespace tessellon::app

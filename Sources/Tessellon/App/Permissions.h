// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace tessellon::app {

// The three things the recording needs from the desktop. X11 asks for no permission: each reads
// as what is true now. Under Wayland none of them can be had.
struct Permissions {
    bool accessibility = false;   // window titles are readable and the accessibility bus is on
    bool inputMonitoring = false; // the key tap runs
    bool screenRecording = false; // capturing windows works

    // How many of the three are missing (0 to 3).
    int missing() const;
    friend bool operator==(const Permissions&, const Permissions&) = default;
};

enum class Permission { accessibility, inputMonitoring, screenRecording };

// What the permissions are read from.
struct PermissionFacts {
    bool wayland = false; // a Wayland session: the application only sees its XWayland windows
    bool titlesReadable = false;
    bool accessibilityBus = false;
    bool keyTapRuns = false;
    bool captureWorks = false;
    friend bool operator==(const PermissionFacts&, const PermissionFacts&) = default;
};

Permissions permissionsFrom(const PermissionFacts& facts);

// Why a permission reads as missing and what the user can do about it, in place of the original
// platform's privacy settings; empty when it is there.
QString permissionExplanation(Permission permission, const PermissionFacts& facts);

// Whether the session is Wayland, from XDG_SESSION_TYPE and WAYLAND_DISPLAY.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay);
bool isWaylandSession();

// Reads the facts from the running parts; every hook answers false until filled. Main thread.
class PermissionCheck {
public:
    bool wayland = isWaylandSession();
    std::function<bool()> titlesReadable = [] { return false; };
    std::function<bool()> accessibilityBus = [] { return false; };
    std::function<bool()> keyTapRuns = [] { return false; };
    std::function<bool()> captureWorks = [] { return false; };

    PermissionFacts facts() const;
    Permissions read() const { return permissionsFrom(facts()); }
};

} // namespace tessellon::app

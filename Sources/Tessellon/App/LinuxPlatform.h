// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/PlatformBundle.h"

#include <functional>

namespace tessellon::app {

// The desktop's own parts: X11 for windows, input, capture and screens; the session bus for
// notifications, the session and power; XDG for applications and the login item; AT-SPI for
// accessibility; inotify for folders. Needs the application object.
//
// Made in two steps, so that the island's first frame waits only for what its window uses: the
// settings, the screens, the panels, the windows, the pointer and the overview come at once, and
// `finish` adds the rest to the same bundle once the island shows.
struct LinuxPlatform {
    PlatformBundle bundle;
    std::function<void(PlatformBundle&)> finish;
};
LinuxPlatform makeLinuxPlatform(std::unique_ptr<platform::SingleInstance> instance);

// Whether a widget with this id is installed: shipped with the application or the user's own.
// Reads the folders and the settings file; needs no application object.
bool isInstalledWidget(const QString& id);

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/PlatformBundle.h"

namespace tessellon::app {

// The desktop's own parts: X11 for windows, input, capture and screens; the session bus for
// notifications, the session and power; XDG for applications and the login item; AT-SPI for
// accessibility; inotify for folders. Needs the application object.
PlatformBundle makeLinuxPlatform(std::unique_ptr<platform::SingleInstance> instance);

} // namespace tessellon::app

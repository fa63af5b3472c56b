// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <string>

namespace tessellon::platform {
class Applications;
class Clipboard;
class SyntheticInput;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::widgets {

// What widget actions do on this desktop: the clipboard, pasting into an application brought
// to the front, opening addresses and launching applications through the platform layer. Any
// part may be missing; its actions then fail.
struct PlatformParts {
    platform::Clipboard* clipboard = nullptr;
    platform::SyntheticInput* input = nullptr;
    platform::WindowTracker* windows = nullptr;
    platform::Applications* applications = nullptr;
    app::ImageStore* images = nullptr;
};

WidgetRuntime::Services platformServices(const PlatformParts& parts);

} // namespace tessellon::widgets

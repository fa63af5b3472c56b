// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <functional>
#include <memory>
#include <string>

namespace tessellon::platform {
class Applications;
class Clipboard;
class FolderWatcher;
class SyntheticInput;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::widgets {

// What widget actions do on this desktop: the clipboard, pasting into an application brought
// to the front, opening addresses, launching applications and watching folders through the
// platform layer. Any part may be missing; its actions then fail. The parts outlive the services.
struct PlatformParts {
    platform::Clipboard* clipboard = nullptr;
    platform::SyntheticInput* input = nullptr;
    platform::WindowTracker* windows = nullptr;
    platform::Applications* applications = nullptr;
    app::ImageStore* images = nullptr;
    // This application's own tessellon:// addresses, handled in the process (main thread); without
    // it they are opened like any other address.
    std::function<bool(const std::string& url)> openOwnURL;
    std::function<std::unique_ptr<platform::FolderWatcher>()> makeFolderWatcher;
};

std::shared_ptr<RuntimeServices> platformServices(PlatformParts parts);

} // namespace tessellon::widgets

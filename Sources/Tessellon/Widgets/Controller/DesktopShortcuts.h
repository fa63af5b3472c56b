// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/ControllerHost.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::widgets::DesktopShortcuts {

// The desktop's own keyboard shortcuts as GTK accelerator texts ("<Super>space"): GNOME's key
// bindings through gsettings and Xfce's through xfconf-query, where those programs exist. Runs
// them (each bounded to two seconds); for the launcher's clash check only, never at rest.
std::vector<std::string> read();
// Ulauncher's show-window hotkey from its settings file, when it has one.
std::optional<std::string> ulauncherHotkey();
// Both of the above, off the main thread.
ControllerHost::DesktopKeys keys();

// The accelerators in `gsettings list-recursively` output: every quoted "<…>…" text.
std::vector<std::string> fromGsettings(std::string_view output);
// The accelerators in `xfconf-query -c xfce4-keyboard-shortcuts -l -v` output: the last part of
// each property path.
std::vector<std::string> fromXfconf(std::string_view output);

} // namespace tessellon::widgets::DesktopShortcuts

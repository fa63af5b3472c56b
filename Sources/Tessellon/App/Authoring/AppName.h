// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

// The name the user knows an installed application by, from its application id: its desktop
// entry's name (the entry's file name when it has none), without a final ".app"; none when no
// application has that id. Main thread (the desktop entries are read there).
std::optional<std::string> appName(const platform::Applications& applications, const std::string& id);

} // namespace tessellon::app

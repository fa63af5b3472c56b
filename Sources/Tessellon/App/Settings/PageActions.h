// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <QString>

#include <optional>
#include <string>

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

// The settings pages' JSON for people to paste into an agent's configuration file: keys sorted,
// slashes bare, one member or element per line, two spaces a level, a space on each side of the
// colon. Empty when the value has no JSON form (a number that is not finite).
QString prettyJSON(const core::JSONValue& value);

// A path as the user reads it: the home folder at its start written as "~" ("/home/al/x" is
// "~/x", "/home/al" is "~"); anything else, "/home/alice" among it, stays as it is.
QString homeAbbreviated(const QString& path, const QString& home);

// Opens an agent's install guide in the browser: only an https address with a host, the kind
// the table of supported agents holds. False when there is none, it is refused or nothing opened.
bool openInstallGuide(platform::Applications& opener, const std::optional<std::string>& guide);

// Shows a local folder in the file manager. False when it could not be opened.
bool openFolder(platform::Applications& opener, const QString& folder);

} // namespace tessellon::app

// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PrivateSites.h"

#include <QStringList>

namespace tessellon::platform::BrowserProcesses {

// Whether every window of a browser's process is private by what the process was started with:
// a Firefox profile that never remembers history (FirefoxProfiles::neverRemembersHistory, private
// until its profile was read), or GNOME Web started as an incognito, private or automation
// instance, none of which keeps what it shows; a GNOME Web process whose command line can't be read
// counts as private. False for other families. Any thread: reads /proc only.
bool runsPrivately(core::BrowserFamily family, qint64 pid);

// Whether GNOME Web's arguments (after its program) start such an instance: --incognito-mode (-i),
// --private-instance (-p), --automation-mode, as its option parser takes them (short options
// grouped, a value joined to -l or -a, none after "--").
bool epiphanyArgumentsPrivate(const QStringList& arguments);

} // namespace tessellon::platform::BrowserProcesses

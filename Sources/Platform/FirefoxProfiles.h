// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace tessellon::platform {

// Firefox profiles that never remember history ("Never remember history", the preference
// browser.privatebrowsing.autostart): every window of such a profile is a private window, though
// its title carries no private marker.
namespace FirefoxProfiles {

// Whether the Firefox process runs such a profile: the one its command line names (--profile
// DIR, -profile DIR, --profile=DIR, -P NAME), else the default of profiles.ini in the process's
// home. False when the process, the profile or its preferences can't be read. The answer is kept
// per process (its id and start time): the files are read once per process, each only when
// regular and under a size cap. Any thread.
bool neverRemembersHistory(qint64 pid);

// From now on the calling thread (the GUI thread) reads no profile: a process it asks about before
// its profile was read counts as one that never remembers history, as a window whose state is
// unknown counts as private, and a worker reads the profile for the next question.
void keepReadsOffThisThread();

// The same for a profile folder and for the preference files' text (prefs.js, then user.js,
// which overrides it); for tests.
bool profileNeverRemembersHistory(const QString& profileFolder);
bool prefsNeverRememberHistory(std::string_view prefs, bool earlier = false);

// The profile folders that a process with these arguments and this home may run: the one its
// arguments name, else the defaults profiles.ini gives (one per installation). Empty when none
// can be found.
QStringList profileFolders(const QStringList& arguments, const QString& home, const QString& configHome);

} // namespace FirefoxProfiles

} // namespace tessellon::platform

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tessellon::platform {

// Firefox profiles that never remember history ("Never remember history", the preference
// browser.privatebrowsing.autostart): every window of such a profile is a private window, though
// its title carries no private marker.
namespace FirefoxProfiles {

// Whether the Firefox process runs such a profile: the one it has open (the folder of a
// places.sqlite, .parentlock or lock among its open files), else the one its environment
// (XRE_PROFILE_PATH, XRE_PROFILE_NAME) or its command line names (--profile DIR, -profile DIR,
// --profile=DIR, -P NAME, in any case, as Firefox takes its options), else the default of
// profiles.ini in the process's home. While the user picks the profile (-P without a name,
// -ProfileManager, or StartWithLastProfile=0 in profiles.ini) and none is open yet, it can't be
// known: the process counts as private and is read again at the next question. Its files are
// read where the process sees them (through /proc/PID/root: a sandbox's own folders); one whose
// environment can't be read (another user's) counts as private. qutebrowser's process is read the
// same way for its own setting (QutebrowserConfig::privateBrowsing), its answer kept until a file
// in its config folder changes (its :set writes there). False when the process can't
// be read; its profile is read on a worker, whichever thread asks, and until that answer comes the
// process counts as one that never remembers history, as a window whose state is unknown counts as
// private. A known answer is kept per program run (ProcessRun): the files are read once per run,
// each only when regular and under a size cap. Any thread.
bool neverRemembersHistory(qint64 pid);

// Waits at most `limit` for the read of the process's profile that a question started, on the
// calling thread, and says whether its answer is known then (false for a process never asked
// about); the next neverRemembersHistory() gives it. The answer is kept by the worker itself, not delivered through
// an event loop, so the waiting thread blocks nothing it needs. Only for a thread that may stall:
// never an event or GUI thread. Any other thread.
bool awaitAnswer(qint64 pid, std::chrono::milliseconds limit);

// Called on the worker once a process's profile was read and its answer kept, with the process's
// id, so that a window asked about before can be asked again. Removing a listener waits for a call
// of it that is running. Any thread.
std::uint64_t addListener(std::function<void(qint64 pid)> listener);
void removeListener(std::uint64_t handle);

// The same for a profile folder and for the preference files' text (prefs.js, then user.js,
// which overrides it), read as Firefox reads them: in one pass over any line length; for tests.
bool profileNeverRemembersHistory(const QString& profileFolder);
bool prefsNeverRememberHistory(std::string_view prefs, bool earlier = false);

// The profile folders that a process with these arguments, this environment (its "NAME=value"
// entries) and this home may run: the one its environment or its arguments name, else the defaults
// profiles.ini gives (one per installation); every listed profile when -P or -ProfileManager lets
// the user choose. Empty when none can be found.
QStringList profileFolders(const QStringList& arguments, const QString& home, const QString& configHome,
    const QStringList& environment = {});
// Whether such a process lets the user pick its profile in a dialog: -P without a name or
// -ProfileManager, or, with no profile named, StartWithLastProfile=0 in profiles.ini.
bool userPicksProfile(const QStringList& arguments, const QString& home, const QString& configHome,
    const QStringList& environment = {});
// The profile folders that a process has open now (by /proc/PID/fd); empty when none, or when its
// files can't be read.
QStringList openProfileFolders(qint64 pid);

} // namespace FirefoxProfiles

} // namespace tessellon::platform

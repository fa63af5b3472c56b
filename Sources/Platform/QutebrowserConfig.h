// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/BrowserProcesses.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::platform::QutebrowserConfig {

// Whether qutebrowser's own config turns private browsing on (content.private_browsing), as a
// process started so reads it: config.py (its -C/--config-py, else the config folder's), and
// autoconfig.yml where config.py is absent or loads it; the config folder below its --basedir,
// else $XDG_CONFIG_HOME/qutebrowser, else ~/.config/qutebrowser, from its environment. Files are
// read where the process sees them. A config that can't be read (its environment or a file that
// is there) is private; one that is not there is not. `watch` is given each folder whose files are
// read (as reached from here), before they are: its :set writes autoconfig.yml while it runs, and
// the answer holds only until a file there changes. Never on an event thread: reads files.
bool privateBrowsing(qint64 pid, const BrowserProcesses::QutebrowserStart& start,
    const std::function<void(const QString& folder)>& watch = {});

// Whether config.py's text sets it true: `c.content.private_browsing = …` and
// `config.set('content.private_browsing', …)` read in order, the last one standing; any other
// mention of the setting (an expression, another way to set it) counts as true, and so does one
// in a block (under if or else, in a loop or a function) that would change it, until a later one
// outside. The files it sources (config.source with a plain text) are read too, through `source`,
// which gives a file's text by its path as written, none when it is not there; sourcing by
// anything else, a file that sources itself, and reading past 8 MiB or a second count as true.
bool configPyPrivate(std::string_view text, const std::function<std::optional<std::string>(const QString&)>& source = {});
// Whether config.py loads autoconfig.yml (config.load_autoconfig() without False).
bool configPyLoadsAutoconfig(std::string_view text);
// Whether autoconfig.yml's text sets it true for any pattern (its value a YAML 1.1 boolean; any
// other value counts as true).
bool autoconfigPrivate(std::string_view text);

} // namespace tessellon::platform::QutebrowserConfig

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::agents {

// How the login shell is asked for its search path.
struct ShellProbe {
    std::string home;  // the user's home folder
    std::string shell; // the shell's path, run directly
    std::chrono::milliseconds limit{5000};

    // The user's home folder and login shell as this process sees them.
    static ShellProbe forCurrentUser();
};

// The shell to probe: $SHELL when set and not empty, else the password database's, else "/bin/sh".
std::string chooseLoginShell(const char* shellVariable, std::optional<std::string> passwordShell);

// Folders where agent installations and their tools live, added to the search path when missing.
std::vector<std::string> agentFolders(std::string_view home);

// The login shell's search path completed with agentFolders(), folders joined by ":".
// Blocks while the shell runs: call it off the main thread. Never fails, never hangs: at the
// limit the shell's whole process group is killed and reading stops.
std::string loginShellPath();
std::string loginShellPath(const ShellProbe& probe);

// The text between the first pair of "__PATH__" markers on one line; absent when there is
// none or it is empty.
std::optional<std::string> shellPath(std::string_view output);

// Whether a folder of the search path holds an executable file of that name.
bool isInstalled(std::string_view program, std::string_view path);

// The first executable file of that name in the folders of the search path, as a path; a name
// holding "/" is taken as it stands. Absent when none is found.
std::optional<std::string> findProgram(std::string_view program, std::string_view path);

} // namespace tessellon::agents

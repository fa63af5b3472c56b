// SPDX-License-Identifier: MIT
#pragma once

// The application mode's entry, exported from the application module that the executable loads
// only when it runs as the application (the tool server never loads the GUI libraries).
// Runs the event loop; returns the process's exit status.
extern "C" int tessellonApplicationMain(int argc, char** argv);

// The name the executable looks the entry up by.
#define TESSELLON_APPLICATION_ENTRY "tessellonApplicationMain"

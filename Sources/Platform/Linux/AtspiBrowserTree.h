// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/BrowserTrees.h"

namespace tessellon::platform {

// BrowserTrees' reader through AT-SPI 2: the applications of process `pid` on the accessibility
// bus, or with pid 0 those (not this process) with a top-level window named `title`. One built on a
// browser's engine by its toolkit's name (Gecko, Chromium, a web view's) is a browser's, as is one
// whose windows hold a web document (a DOCUMENT_WEB element), looked for breadth first. Each
// application gets at most a fraction of the budget while a window is looked for by its title, so
// a hung one does not hide the others. Any thread but the accessibility thread; waits at most the
// budget, counted from the call, queueing behind other questions included.
BrowserTrees::Sight readAtspiBrowserTree(qint64 pid, const QString& title, std::chrono::milliseconds budget);

} // namespace tessellon::platform

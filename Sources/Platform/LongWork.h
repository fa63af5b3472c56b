// SPDX-License-Identifier: MIT
#pragma once

class QThreadPool;

namespace tessellon::platform {

// The pool for work that may take long: the store's passes and writes, the database read ahead
// for a page, what the launch prepares. Never Qt's global pool: Qt's painting splits a large fill
// over that pool and waits for the parts on the GUI thread, so a long task there holds the GUI
// thread, and with it the quit, until it ends. Waited for as the application object goes, as the
// global pool is.
QThreadPool& longWork();

} // namespace tessellon::platform

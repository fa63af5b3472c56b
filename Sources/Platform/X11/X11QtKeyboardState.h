// SPDX-License-Identifier: MIT
#pragma once

namespace tessellon::platform::x11 {

// Qt's own X connection asks XKB for every change of the keyboard state, the pointer buttons'
// included: every click anywhere on the desktop then wakes its event thread and the GUI thread,
// press and release. Its keyboard follows modifiers and groups only, so the buttons' changes are
// left out. Call once the application object exists; nothing happens off X11.
void ignorePointerButtonStates();

} // namespace tessellon::platform::x11

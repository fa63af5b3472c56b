// SPDX-License-Identifier: MIT
// Following the front window the least a program can: one connection, property changes of the
// root window, and on each change of _NET_ACTIVE_WINDOW the new window's title, class and process
// read, as a recorder must. The references of switching.py share it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called once the root's changes are selected, and then for each new front window with the
// length of what was read of it. Returns nonzero when the display cannot be opened.
typedef void (*EwmhReady)(void* data);
typedef void (*EwmhFollowed)(unsigned window, int length, void* data);
int ewmhFollow(EwmhReady ready, EwmhFollowed followed, void* data);

#ifdef __cplusplus
}
#endif

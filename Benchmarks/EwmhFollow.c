// SPDX-License-Identifier: MIT
#include "EwmhFollow.h"

#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
}

int ewmhFollow(EwmhReady ready, EwmhFollowed followed, void* data)
{
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t title = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_atom_t pid = atom(connection, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    ready(data);

    xcb_window_t front = XCB_NONE;
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection))) {
        const xcb_property_notify_event_t* change = (const xcb_property_notify_event_t*)event;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->atom == active) {
            xcb_get_property_reply_t* window = xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), NULL);
            const xcb_window_t now = window && xcb_get_property_value_length(window) >= 4
                ? *(const xcb_window_t*)xcb_get_property_value(window) : XCB_NONE;
            free(window);
            if (now != XCB_NONE && now != front) {
                front = now;
                // The three asked at once, one round trip.
                const xcb_get_property_cookie_t cookies[] = {
                    xcb_get_property(connection, 0, now, title, utf8, 0, 1024),
                    xcb_get_property(connection, 0, now, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                    xcb_get_property(connection, 0, now, pid, XCB_ATOM_CARDINAL, 0, 1),
                };
                int length = 0;
                for (size_t i = 0; i < sizeof cookies / sizeof cookies[0]; ++i) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookies[i], NULL);
                    if (reply)
                        length += xcb_get_property_value_length(reply);
                    free(reply);
                }
                followed((unsigned)now, length, data);
            }
        }
        free(event);
    }
    return 0;
}

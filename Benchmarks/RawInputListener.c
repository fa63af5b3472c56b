// SPDX-License-Identifier: MIT
// The least a program that hears every key and button of the session pays: one connection, the
// XInput 2 raw key and button events on the root window, read and dropped. recorder-load.py runs
// it beside the recording as the reference for the same input at the same time.
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), NULL);
    free(version);
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, screen->root, 1, &selection.head));
    if (error) {
        fprintf(stderr, "no XInput 2 raw events\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection)))
        free(event);
    return 0;
}

// SPDX-License-Identifier: MIT
// Sets the root window's background pixmap as wallpaper setters do (feh, hsetroot, Esetroot):
// a pixmap of the screen's size in one colour, or two side by side, named by _XROOTPMAP_ID and
// ESETROOT_PMAP_ID and kept after this program ends. "--clear" removes both properties.
//     RootPixmap RRGGBB [RRGGBB]
//     RootPixmap --clear
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    free(reply);
    return result;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: RootPixmap RRGGBB [RRGGBB] | --clear\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t names[2] = {atom(c, "_XROOTPMAP_ID"), atom(c, "ESETROOT_PMAP_ID")};
    if (strcmp(argv[1], "--clear") == 0) {
        for (int i = 0; i < 2; ++i)
            xcb_delete_property(c, screen->root, names[i]);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
        xcb_disconnect(c);
        return 0;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, NULL);
    const int parts = argc > 2 ? 2 : 1;
    for (int i = 0; i < parts; ++i) {
        const uint32_t colour = (uint32_t)strtoul(argv[1 + i], NULL, 16);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const int16_t left = (int16_t)(screen->width_in_pixels * i / parts);
        const xcb_rectangle_t area = {left, 0, (uint16_t)(screen->width_in_pixels / parts), screen->height_in_pixels};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &area);
    }
    int failed = 0;
    for (int i = 0; i < 2; ++i) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, screen->root, names[i], XCB_ATOM_PIXMAP, 32, 1, &pixmap));
        if (error) {
            fprintf(stderr, "RootPixmap: the server refused the property (error %d)\n", error->error_code);
            free(error);
            failed = 1;
        }
    }
    // The pixmap must outlive this connection, as a setter's does.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    xcb_free_gc(c, gc);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); // everything above is done
    xcb_disconnect(c);
    return failed;
}

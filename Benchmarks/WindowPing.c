// SPDX-License-Identifier: MIT
// How long a window's program leaves the user waiting: asks the window the window manager's
// "are you there" question (_NET_WM_PING) again a millisecond after each answer, for a number of
// seconds, and times each answer. A toolkit answers it from its main thread's event loop, so the
// longest answer is the longest the main thread went without turning its loop (and the time it
// waited for a processor on a loaded machine).
//
//   WindowPing WINDOW SECONDS
//
// Prints one line: the longest answer, the 99th percentile and the mean in milliseconds, and the
// number of answers. Status 2 when the window does not answer within five seconds.
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec * 1000.0 + (double)at.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
}

static int byValue(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char* argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s WINDOW SECONDS\n", argv[0]);
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "WindowPing: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    // The answer goes to the root window, to whoever hears its structure change.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);

    size_t capacity = 1 << 16;
    size_t count = 0;
    double* answers = malloc(capacity * sizeof *answers);
    const double end = now() + seconds * 1000.0;
    uint32_t sequence = 0;
    while (now() < end) {
        xcb_client_message_event_t question;
        memset(&question, 0, sizeof question);
        question.response_type = XCB_CLIENT_MESSAGE;
        question.format = 32;
        question.window = window;
        question.type = protocols;
        question.data.data32[0] = ping;
        question.data.data32[1] = ++sequence; // stands for the time stamp, to match the answer
        question.data.data32[2] = window;
        const double asked = now();
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&question);
        xcb_flush(connection);
        double answered = -1;
        while (answered < 0) {
            struct pollfd readable = {xcb_get_file_descriptor(connection), POLLIN, 0};
            if (poll(&readable, 1, 5000) <= 0) {
                fprintf(stderr, "WindowPing: no answer within five seconds\n");
                return 2;
            }
            xcb_generic_event_t* event;
            while ((event = xcb_poll_for_event(connection))) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const xcb_client_message_event_t* message = (const xcb_client_message_event_t*)event;
                    if (message->type == protocols && message->data.data32[0] == ping && message->data.data32[1] == sequence)
                        answered = now();
                }
                free(event);
            }
            if (xcb_connection_has_error(connection)) {
                fprintf(stderr, "WindowPing: the display went away\n");
                return 2;
            }
        }
        if (count == capacity) {
            capacity *= 2;
            answers = realloc(answers, capacity * sizeof *answers);
        }
        answers[count++] = answered - asked;
        usleep(1000);
    }
    if (count == 0)
        return 2;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += answers[i];
    qsort(answers, count, sizeof *answers, byValue);
    printf("%.2f %.2f %.3f %zu\n", answers[count - 1], answers[(count * 99) / 100], sum / (double)count, count);
    free(answers);
    xcb_disconnect(connection);
    return 0;
}

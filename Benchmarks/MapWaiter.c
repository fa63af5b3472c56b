// SPDX-License-Identifier: MIT
// Starts a program and tells, to the tenth of a millisecond, when a window of it with a given name
// becomes viewable: the X server's own map event, heard as it comes, where a polling loop added
// hundreds of milliseconds of its own. app-launch.sh times launches with it.
//
//   MapWaiter NAME OUTPUT PROGRAM [ARGUMENT...]
//
// The program's standard output and error go to OUTPUT. Once the window is viewable, one line goes
// to standard output: the program's process id, the milliseconds from its start, and the CPU its
// main thread used until then, in milliseconds. The waiter then stays until the program ends, and
// ends with its status. Status 2 when the program ended first or nothing showed within a minute
// (the program is then ended).
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static xcb_connection_t* connection;
static xcb_atom_t netWmName;
static xcb_atom_t utf8String;

static double now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec * 1000.0 + (double)at.tv_nsec / 1e6;
}

static xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
}

static bool named(xcb_window_t window, const char* name)
{
    const xcb_atom_t properties[2][2] = {{netWmName, utf8String}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
    for (int i = 0; i < 2; ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, properties[i][0], properties[i][1], 0, 1024), NULL);
        if (!reply)
            continue;
        const int length = xcb_get_property_value_length(reply);
        const bool same = length == (int)strlen(name) && memcmp(xcb_get_property_value(reply), name, (size_t)length) == 0;
        free(reply);
        if (same)
            return true;
    }
    return false;
}

static bool viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), NULL);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return shown;
}

// Whether the window just mapped, or one inside it (a window manager's frame holds the client),
// is the named one and viewable.
static bool shows(xcb_window_t window, const char* name, int depth)
{
    if (named(window, name) && viewable(window))
        return true;
    if (depth == 0)
        return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), NULL);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = shows(children[i], name, depth - 1);
    free(tree);
    return found;
}

static void listen(xcb_window_t window)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

// The main thread's CPU so far, from the scheduler's own account (nanoseconds).
static double mainThreadMs(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", (int)pid, (int)pid);
    FILE* file = fopen(path, "r");
    unsigned long long ns = 0;
    if (file) {
        if (fscanf(file, "%llu", &ns) != 1)
            ns = 0;
        fclose(file);
    }
    return (double)ns / 1e6;
}

static int statusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int main(int argc, char* argv[])
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s NAME OUTPUT PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const char* name = argv[1];
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "MapWaiter: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    netWmName = atom("_NET_WM_NAME");
    utf8String = atom("UTF8_STRING");
    listen(root);
    // The selection is in place before the program starts: a round trip.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));

    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0) {
        fprintf(stderr, "MapWaiter: %s: %s\n", argv[2], strerror(errno));
        return 2;
    }
    // Heard the moment the server sends it, however busy the machine: the waiter runs ahead of
    // every ordinary thread where it may (as root), and the program starts as an ordinary one.
    const struct sched_param priority = {.sched_priority = 1};
    sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority);
    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(argv[3], argv + 3);
        fprintf(stderr, "MapWaiter: %s: %s\n", argv[3], strerror(errno));
        _exit(127);
    }
    close(output);
    const int ended = (int)syscall(SYS_pidfd_open, child, 0);

    bool mapped = false;
    struct pollfd waits[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {ended, POLLIN, 0}};
    while (!mapped) {
        xcb_generic_event_t* event;
        while (!mapped && (event = xcb_poll_for_event(connection))) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY:
                // A new top-level: its own maps (a client inside a frame) are heard too.
                listen(((xcb_create_notify_event_t*)event)->window);
                break;
            case XCB_MAP_NOTIFY:
                mapped = shows(((xcb_map_notify_event_t*)event)->window, name, 2);
                break;
            }
            free(event);
        }
        if (mapped)
            break;
        if (xcb_connection_has_error(connection)) {
            fprintf(stderr, "MapWaiter: the display went away\n");
            kill(child, SIGTERM);
            return 2;
        }
        xcb_flush(connection);
        const int left = (int)(60000 - (now() - start));
        // Without a process descriptor (an old kernel) the program's end is looked for now and then.
        const int timeout = ended >= 0 || left < 50 ? left : 50;
        if (left <= 0 || (poll(waits, ended >= 0 ? 2 : 1, timeout) == 0 && timeout == left)) {
            fprintf(stderr, "MapWaiter: no window named \"%s\" showed within a minute\n", name);
            kill(child, SIGTERM);
            waitpid(child, NULL, 0);
            return 2;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "MapWaiter: the program ended with status %d before its window showed\n", statusOf(status));
            return 2;
        }
    }
    const double elapsed = now() - start;
    printf("%d %.1f %.1f\n", (int)child, elapsed, mainThreadMs(child));
    fflush(stdout);
    xcb_disconnect(connection);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return statusOf(status);
}

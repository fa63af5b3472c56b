#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Windows that no process here drew, or that show another display, and a program whose file system
stops answering, on a desktop of its own recorded into a real database whose rows and raw bytes are
searched, and asked of the tool server ("tessellon mcp") while each window is in front:

- forwarders known by what they do, not by their name: socat copied under a name of its own, and
  forwarders written here in Python and in C (built with cc), each listening on a display name of
  its own and carrying a Chromium build started --incognito whose class and title name no browser
  (judged by the process its window names), and an editor's window that is recorded;
- a nested X server (Xephyr copied under a name of its own) showing a private window: its window
  is never pictured nor stored;
- a terminal started from a FUSE mount (bindfs) whose daemon then stops: switching windows goes on
  being recorded, and the recorder's quit ends at once.

Usage: carried_windows_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import os
import random
import select
import shutil
import signal
import subprocess
import sys
import time

from desktop_session import Desktop, check, check_nothing_private, verdict, missing
from learnt_browsers_session import recorded
import private_windows_session as windows
from private_windows_session import browser, engine_folder, start, tool_server, use

# The forwarder written for the test: a display name of its own whose every connection it copies
# to and from the desktop's server, one thread per direction.
FORWARDER = r'''
import socket, sys, threading
listening, server = sys.argv[1], sys.argv[2]
own = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
own.bind("\0/tmp/.X11-unix/X" + listening)
own.listen(8)
print("listening", flush=True)
def copy(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    for end in (source, target):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
while True:
    client, _ = own.accept()
    upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    upstream.connect("\0/tmp/.X11-unix/X" + server)
    threading.Thread(target=copy, args=(client, upstream), daemon=True).start()
    threading.Thread(target=copy, args=(upstream, client), daemon=True).start()
'''


# The same written in C, all in one process: a poll loop over each connection's pair of sockets.
FORWARDER_C = r"""
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

enum { most = 64 };

static socklen_t address(struct sockaddr_un *at, const char *display)
{
    memset(at, 0, sizeof *at);
    at->sun_family = AF_UNIX;
    int length = snprintf(at->sun_path + 1, sizeof at->sun_path - 1, "/tmp/.X11-unix/X%s", display);
    return (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + length);
}

static int send_all(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        ssize_t sent = write(fd, data, (size_t)size);
        if (sent <= 0)
            return -1;
        data += sent;
        size -= sent;
    }
    return 0;
}

int main(int argc, char **argv)
{
    struct sockaddr_un own, server;
    struct pollfd fds[1 + 2 * most];
    static char buffer[65536];
    int count = 1;
    if (argc != 3)
        return 2;
    socklen_t own_length = address(&own, argv[1]), server_length = address(&server, argv[2]);
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(listening, (struct sockaddr *)&own, own_length) != 0 || listen(listening, 8) != 0)
        return 1;
    printf("listening\n");
    fflush(stdout);
    fds[0].fd = listening;
    fds[0].events = POLLIN;
    for (;;) {
        if (poll(fds, (nfds_t)count, -1) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int client = accept(listening, NULL, NULL);
            int upstream = socket(AF_UNIX, SOCK_STREAM, 0);
            if (client >= 0 && count < 1 + 2 * most
                && connect(upstream, (struct sockaddr *)&server, server_length) == 0) {
                fds[count].fd = client;
                fds[count + 1].fd = upstream;
                fds[count].events = fds[count + 1].events = POLLIN;
                fds[count].revents = fds[count + 1].revents = 0;
                count += 2;
            } else {
                close(client);
                close(upstream);
            }
        }
        for (int i = 1; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            int first = i % 2 ? i : i - 1;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0 && send_all(fds[i == first ? first + 1 : first].fd, buffer, got) == 0)
                continue;
            /* Either end closed: the pair goes, the last pair takes its place. */
            close(fds[first].fd);
            close(fds[first + 1].fd);
            fds[first] = fds[count - 2];
            fds[first + 1] = fds[count - 1];
            count -= 2;
            break;
        }
    }
}
"""

def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    failure = missing(("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo", "socat", "Xephyr",
                       "bindfs", "fusermount3", "cc"))
    if failure:
        print(failure)
        return 1
    desktop = Desktop(harness, accessible_window, standins)
    desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
    os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
    phases = {}
    try:
        session(desktop, tessellon, phases)
    finally:
        desktop.close()
    return verdict()


def display_of_own(desktop, spawn):
    """A display number of its own served by what `spawn(number)` starts; the server is ours when a
    mark set on it (or, for a relay, on the desktop's server) reads back through that number."""
    token = "carried-" + os.urandom(8).hex()
    desktop.run("xprop", "-root", "-f", "_TESSELLON_TEST_RELAY", "8s", "-set", "_TESSELLON_TEST_RELAY", token)
    for number in random.Random(os.urandom(8)).sample(range(4100, 30000), 100):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        process, mark = spawn(number)
        env = dict(desktop.env, DISPLAY=f":{number}")
        if mark:
            subprocess.run(["xprop", "-root", "-f", "_TESSELLON_TEST_RELAY", "8s", "-set", "_TESSELLON_TEST_RELAY", token],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A nested server compiles its keymap as it starts: seconds on a busy machine.
        deadline = time.monotonic() + 40
        while process.poll() is None and time.monotonic() < deadline:
            read = subprocess.run(["xprop", "-root", "_TESSELLON_TEST_RELAY"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
            if read.returncode == 0 and token in read.stdout and process.poll() is None:
                return f":{number}", process
            if mark and read.returncode == 0:
                subprocess.run(["xprop", "-root", "-f", "_TESSELLON_TEST_RELAY", "8s", "-set", "_TESSELLON_TEST_RELAY",
                                token], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.1)
        process.kill()
        process.wait()
    raise RuntimeError("no display of our own started")


def session(desktop, tessellon, phases):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--commands")
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    bursts = iter(range(7, 20))
    server = desktop.env["DISPLAY"].lstrip(":")

    def attempt(what, window, words):
        """Typing and a click in a window in front that must stay private, then the tool server asked."""
        windows.PRIVATE_WORDS.extend(words)
        desktop.activate(window)
        begin = time.time() * 1000
        keys = next(bursts)
        use(desktop, window, keys)
        tool_server(desktop, tessellon, what)
        phases[what] = (begin, time.time() * 1000, keys)
        desktop.activate(shell)

    # Forwarders under names no list knows.
    renamed = os.path.join(desktop.folder, "home", "bin", "pipeline")
    os.makedirs(os.path.dirname(renamed), exist_ok=True)
    shutil.copy(shutil.which("socat"), renamed)
    script = os.path.join(desktop.folder, "home", "forward.py")
    with open(script, "w") as file:
        file.write(FORWARDER)
    # Built here under a name of its own, as anyone may build one.
    source = os.path.join(desktop.folder, "home", "forward.c")
    with open(source, "w") as file:
        file.write(FORWARDER_C)
    written = os.path.join(desktop.folder, "home", "bin", "courier")
    subprocess.run(["cc", "-O1", "-o", written, source], check=True)

    def socat_renamed(number):
        return desktop.spawn([renamed, f"ABSTRACT-LISTEN:/tmp/.X11-unix/X{number},fork",
                              f"ABSTRACT-CONNECT:/tmp/.X11-unix/X{server}"], stderr=subprocess.DEVNULL), False

    def python_forwarder(number):
        return desktop.spawn(["/usr/bin/python3", script, str(number), server], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL), False

    def c_forwarder(number):
        return desktop.spawn([written, str(number), server], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), False

    chromium_build = engine_folder(desktop, "work", ("icudtl.dat", "resources.pak", "v8_context_snapshot.bin"))
    for how, spawn, word, keys in (("socat under another name", socat_renamed, "Lonebesked", 2),
                                   ("a forwarder in Python", python_forwarder, "Deklaration", 3),
                                   ("a forwarder in C", c_forwarder, "Bouppteckning", 6)):
        display, _ = display_of_own(desktop, spawn)
        canary = word + "".join(random.choice("abcdefghij") for _ in range(8))
        _, window = browser(desktop, "work", "Arbete", "--incognito", f"address bank.localhost/{canary.lower()}",
                            f"title {canary} - Arbete", folder=chromium_build, display=display, activate=False)
        attempt(f"an incognito Chromium build through {how}", window, [canary])
        title = f"carried notes {keys} - gedit"
        _, editor = browser(desktop, "gedit", "Gedit", f"title {title}", display=display)
        # A carried window counts as private until its program is known (its accessibility tree
        # answers): keys typed before then are not kept. Typed once it is taken up as a normal one.
        recorded(desktop, lambda event: event["kind"] == "app.activate" and event["window"] == title,
                 f"an editor's window through {how} is taken up as a normal one")
        use(desktop, editor, keys)
        recorded(desktop, lambda event: event["kind"] == "input.typing" and event["window"] == title,
                 f"typing in an editor's window through {how} is recorded with its title")
        desktop.activate(shell)

    # A nested server under a name of its own, showing a private window.
    nested = os.path.join(desktop.folder, "home", "bin", "screenview")
    shutil.copy(shutil.which("Xephyr"), nested)

    # Kept as it is between clients: by default a server starts afresh when its last client leaves.
    def xephyr(number):
        return desktop.spawn([nested, f":{number}", "-screen", "800x600", "-nolisten", "tcp", "-ac", "-noreset"],
                             stderr=subprocess.DEVNULL), True

    display, server_process = display_of_own(desktop, xephyr)
    canary = "Arvskifte" + "".join(random.choice("abcdefghij") for _ in range(8))
    # Shown inside the nested server: its window is not on the desktop's.
    program = windows.program(desktop, "chromium")
    # The stand-in under Chromium's class (its first word), its program the accessible window.
    argv = ["Chromium", "--incognito", f"address bank.localhost/{canary.lower()}", f"title {canary} - Chromium"]
    inside = desktop.spawn(argv, executable=program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           env=dict(desktop.env, DISPLAY=display, RESOURCE_NAME="chromium"))
    assert inside.stdout.readline().strip() == b"ready"
    found = []

    def shown():
        # Named after its display where it names no process.
        ours = set(desktop.run("xdotool", "search", "--pid", str(server_process.pid), check=False).split()
                   + desktop.run("xdotool", "search", "--name", f"on {display}", check=False).split())
        found[:] = [window for window in desktop.managed() if window in ours]
        return found
    desktop.wait(shown, "the nested server's window")
    attempt("a nested server showing a private window", found[-1], [canary])

    mounted = hung_mount(desktop, shell)
    verify(desktop, phases, (2, 3, 6, 4) if mounted else (2, 3, 6))


def hung_mount(desktop, shell):
    """A terminal started from a bindfs mount whose daemon then stops: the recorder goes on, and its
    quit ends at once."""
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        print("left out: a hung mount, since this user can't open /dev/fuse (no FUSE here)", flush=True)
        return False
    source = os.path.join(desktop.folder, "apps")
    mounted = os.path.join(desktop.folder, "mounted")
    os.makedirs(source)
    os.makedirs(mounted)
    shutil.copy(shutil.which("xterm"), os.path.join(source, "xterm"))
    daemon = desktop.spawn(["bindfs", "-f", "-o", "attr_timeout=0,entry_timeout=0", source, mounted],
                           stderr=subprocess.DEVNULL)
    try:
        desktop.wait(lambda: os.path.exists(os.path.join(mounted, "xterm")) or daemon.poll() is not None, "the mount")
        if daemon.poll() is not None:
            print(f"left out: a hung mount, since bindfs could not mount (status {daemon.returncode})", flush=True)
            return False
        desktop.spawn([os.path.join(mounted, "xterm"), "-title", "mounted notes", "-e", "/bin/sh"])
        mounted_window = desktop.window("mounted notes")
        desktop.activate(mounted_window)
        use(desktop, mounted_window, 4)
        recorded(desktop, lambda event: event["kind"] == "input.typing" and event["window"] == "mounted notes",
                 "typing in a terminal started from a mount is recorded while the mount answers")
        os.kill(daemon.pid, signal.SIGSTOP)
        stopped = time.time() * 1000
        for window in (shell, mounted_window, shell):
            # Not waited for by xdotool: the terminal may hang too, as its own program's pages are
            # read from the stopped mount.
            desktop.run("xdotool", "windowactivate", window, check=False)
            desktop.wait(lambda: hex_active(desktop) == window, "the switch", timeout=20)
        use(desktop, shell, 5)
        recorded(desktop, lambda event: event["kind"] == "input.typing" and event["window"] == "build shell"
                 and event["ts"] >= stopped, "typing after a switch from a program whose file system hangs is recorded",
                 timeout=15)
        began = time.monotonic()
        desktop.recorder.send_signal(signal.SIGTERM)
        ended = select.select([desktop.recorder.stdout], [], [], 20)[0]
        check(ended and desktop.recorder.stdout.readline().strip() == b"stopped", "the recorder stops")
        took = time.monotonic() - began
        desktop.recorder.wait(20)
        print(f"the recorder's quit took {took:.2f} s with a program's file system hung")
        check(took < 2, f"the recorder's quit ends at once with a program's file system hung ({took:.2f} s)")
        return True
    finally:
        os.kill(daemon.pid, signal.SIGCONT)
        subprocess.run(["fusermount3", "-u", "-z", mounted], stderr=subprocess.DEVNULL)


def hex_active(desktop):
    """The active window's id, in decimal as xdotool names windows."""
    line = desktop.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
    return str(int(line.split()[-1], 16)) if "0x" in line else ""


def verify(desktop, phases, normal_bursts):
    events = desktop.events()
    stored = check_nothing_private(events, windows.PRIVATE_WORDS, [keys for (_, _, keys) in phases.values()])
    check(all(keys in stored for keys in normal_bursts), "the bursts typed in normal windows are stored: %s" % stored)
    for what, (begin, end, _) in phases.items():
        kept = [event["kind"] for event in events if begin <= event["ts"] <= end
                and event["kind"] in ("input.click", "input.typing", "window.title", "browser.url")]
        check(not kept, f"nothing of {what} is stored: {kept}")
    raw = desktop.database_bytes()
    for word in windows.PRIVATE_WORDS:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A private desktop (Xvfb, openbox, a session bus of its own, stand-in logind and screen saver) with the recorder harness, driven by real programs. Shared by the scripted session
test and the kill benchmark.

Desktop(harness, accessible_window, standins) starts everything but the harness; start_recorder()
starts the harness on a database of the desktop's own folder. check() and verdict() keep a session
test's checks."""

import collections
import contextlib
import ctypes
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time


_libc = ctypes.CDLL(None, use_errno=True)

# A session test's failed checks: it goes on after one, to report them all.
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def check_nothing_private(events, private_words, private_bursts):
    """Prints the events, then checks that none holds a private word and that no typing burst of a
    private window's length was stored; returns the stored bursts' lengths."""
    for event in events:
        print(event["kind"], event["app_bundle"], repr(event["window"]), event["url"], event["payload"])
    for event in events:
        text = " ".join(str(event[key]) for key in ("app_bundle", "window", "url", "payload"))
        for word in private_words:
            check(word.lower() not in text.lower(), f"{event['kind']} holds nothing private ({word})")
    bursts = [event["payload"]["keystrokes"] for event in events if event["kind"] == "input.typing"]
    check(not any(keys in private_bursts for keys in bursts), "no burst typed in a private window is stored: %s" % bursts)
    return bursts


def verdict():
    """Prints the outcome of the checks; the session test's exit status."""
    print(f"{len(failures)} checks failed" if failures else "all checks passed", flush=True)
    return 1 if failures else 0


def _die_with_parent():
    # PR_SET_PDEATHSIG: nothing of the desktop outlives a test that was killed.
    _libc.prctl(1, signal.SIGKILL)


def threads(pid):
    """Each live thread: id to (name, ns run, voluntary switches)."""
    found = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as file:
                name = file.read().strip()
            with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                ran = int(file.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as file:
                voluntary = next(int(line.split()[1]) for line in file if line.startswith("voluntary_ctxt_switches"))
            found[task] = (name, ran, voluntary)
        except (FileNotFoundError, ProcessLookupError, StopIteration):
            pass
    return found


def process_ns(pid):
    """CPU the process has run in all, in ns: the kernel's clock of the whole thread group, which
    keeps the time of threads that ended (a pool thread that did one reading and retired), where a
    sum over /proc/PID/task holds only the living. Its waited-for children are not in it."""
    # clock_getcpuclockid(pid): the process's CPU-time clock, by the kernel's encoding of the id.
    return time.clock_gettime_ns(((~pid) << 3) | 2)


def children_ns(pid):
    """CPU of the process's children that it waited for, in ns (by the tick)."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")


class Usage:
    """One sample of a process's CPU: its total (ended threads too), its waited-for children's,
    and each live thread's, for the breakdown."""

    def __init__(self, pid):
        self.pid = pid
        self.at = time.monotonic()
        self.threads = threads(pid)
        self.total = process_ns(pid)
        self.children = children_ns(pid)


def used(before, after):
    """ns the process ran between two Usage samples (its own threads, the ended ones too), ns its
    children ran, and by thread (name and id; the main thread so marked) (wake-ups, ns run) of
    the threads alive at the end, with the time of threads that ended (or began and ended)
    between the samples as one more row."""
    total = after.total - before.total
    live, by_thread = spent(before.threads, after.threads, str(after.pid))
    ended = total - live
    if ended > 0:
        by_thread["(threads that ended)"] = [0, ended]
    return total, after.children - before.children, by_thread


def spent(before, after, main=None):
    """ns run by the threads alive at the end, and (wake-ups, ns run) by thread (name and id; the
    main thread so marked), between two samples of threads(). A thread that ended between them is
    not in it: count a process by Usage."""
    ran = 0
    by_thread = collections.defaultdict(lambda: [0, 0])
    for task, (name, ns, voluntary) in after.items():
        old = before.get(task, (name, 0, 0))
        ran += ns - old[1]
        label = f"{name} {task}" + (" (main)" if task == main else "")
        by_thread[label][0] += voluntary - old[2]
        by_thread[label][1] += ns - old[1]
    return ran, by_thread


def end(process, terminate=False, timeout=10):
    """Waits for a process to end (asking it with SIGTERM first when `terminate`), and kills it
    only when it has not ended in `timeout` seconds."""
    if terminate and process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def take_option(arguments, name, default=None):
    """The value after `name` in a command line, taken out of it with its name; `default` when
    it is not there."""
    if name not in arguments:
        return default
    at = arguments.index(name)
    value = arguments[at + 1]
    del arguments[at:at + 2]
    return value



def missing(programs):
    """The failure line naming the programs that are not installed; None when every one is."""
    lacking = [program for program in programs if not shutil.which(program)]
    if lacking:
        return "FAIL: needs " + ", ".join(lacking) + " which scripts/install-deps installs, but it is not installed"
    return None

class Desktop:
    def __init__(self, harness, accessible_window, standins, settings=None):
        self.harness = harness
        self.accessible_window = accessible_window
        self.folder = tempfile.mkdtemp(prefix="tessellon-recorder-")
        self.children = []
        self.recorder = None
        self.database = os.path.join(self.folder, "data", "activity.sqlite")
        for sub in ("data", "config/tessellon", "run", "bin", "home"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        with open(os.path.join(self.folder, "config/tessellon/settings.json"), "w") as file:
            json.dump(settings or {}, file)
        self.env = dict(os.environ)
        # A home of its own: nothing started here reads the user's start-up files or settings.
        self.env.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "run"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "NO_AT_BRIDGE": "0",
        })
        # And data folders without the machine's desktop entries: an installed browser's entry
        # would make a stand-in a browser before the test says so.
        private_data_dirs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support", "private-data-dirs")
        self.env["XDG_DATA_DIRS"] = subprocess.run([private_data_dirs, os.path.join(self.folder, "data-dirs")], env=self.env,
                                                   check=True, capture_output=True, text=True).stdout.strip()
        # The terminal it runs is the one application installed here, with its entry as Debian's
        # xterm package installs it.
        os.makedirs(os.path.join(self.folder, "data", "applications"), exist_ok=True)
        for entry in ("debian-xterm.desktop", "debian-uxterm.desktop"):
            if os.path.exists(os.path.join("/usr/share/applications", entry)):
                shutil.copy(os.path.join("/usr/share/applications", entry), os.path.join(self.folder, "data", "applications"))
        for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "ENV", "BASH_ENV"):
            self.env.pop(name, None)
        self._start_x()
        self._start_bus()
        self.standins = self.spawn(["/usr/bin/python3", standins, "logind", "screensaver"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert self.standins.stdout.readline().strip() == b"ready", "the stand-in services did not start"

    # Processes -------------------------------------------------------------------------------

    def spawn(self, argv, **options):
        options.setdefault("env", self.env)
        process = subprocess.Popen(argv, preexec_fn=_die_with_parent, **options)
        self.children.append(process)
        return process

    def spawn_application(self, argv):
        """The application (or a tracer of it) as a user starts it: without the accessibility switch
        the tests turn on, its output dropped."""
        environment = dict(self.env)
        environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        return self.spawn(argv, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *argv, check=True):
        return subprocess.run(list(argv), env=self.env, check=check, capture_output=True, text=True).stdout

    def _start_x(self):
        # A display number of our own, away from the low ones that other sessions take first; a
        # number another server took meanwhile makes ours fail, and the next one is tried.
        for number in random.sample(range(400, 900), 20):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                      stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
            self.env["DISPLAY"] = f":{number}"
            try:
                self.wait(lambda: server.poll() is not None or self.run("xdpyinfo", check=False), "Xvfb", 10)
                if server.poll() is not None:
                    continue
                manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stderr=subprocess.DEVNULL,
                                           preexec_fn=_die_with_parent)
                self.wait(lambda: manager.poll() is not None
                          or "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run("xprop", "-root", check=False), "openbox")
                if server.poll() is None and manager.poll() is None:
                    self.children += [server, manager]
                    return
                end(manager, terminate=True)
            except AssertionError:
                pass
            end(server, terminate=True)
        raise AssertionError("no X server with a window manager")

    def _start_bus(self):
        # A session bus of our own, started with our display: services it starts (the accessibility
        # bus among them) see this desktop, not the one the test runner may have.
        read, write = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write}"],
                   pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        address = b""
        while not address.endswith(b"\n"):
            chunk = os.read(read, 512)
            if not chunk:
                raise AssertionError("the session bus did not start")
            address += chunk
        os.close(read)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()

    def service(self, command):
        self.standins.stdin.write(command.encode() + b"\n")
        self.standins.stdin.flush()
        assert self.standins.stdout.readline().strip() == b"ok"

    @staticmethod
    def wait(condition, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + what)

    # The recorder ---------------------------------------------------------------------------

    def start_recorder(self, *options):
        self.recorder = self.spawn([self.harness, "--database", self.database, "--logind-on-session-bus", *options],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.recorder.stdout.readline().decode().strip()
        assert line.startswith("ready"), "the recorder did not start: " + line
        return line

    def tell_recorder(self, command):
        """A command of the harness (started with --commands)."""
        self.recorder.stdin.write(command.encode() + b"\n")
        self.recorder.stdin.flush()
        assert self.recorder.stdout.readline().strip() == b"ok"

    def database_bytes(self):
        """The database's files as they lie on disk: the main file, its write-ahead log and index."""
        data = b""
        for suffix in ("", "-wal", "-shm", "-journal"):
            if os.path.exists(self.database + suffix):
                with open(self.database + suffix, "rb") as file:
                    data += file.read()
        return data

    def stop_recorder(self):
        self.recorder.send_signal(signal.SIGTERM)
        assert self.recorder.stdout.readline().strip() == b"stopped"
        self.recorder.wait(10)

    def kill_recorder(self):
        self.recorder.kill()
        self.recorder.wait(10)

    def events(self):
        if not os.path.exists(self.database):
            return []
        with contextlib.closing(sqlite3.connect(self.database)) as db:
            db.row_factory = sqlite3.Row
            return [dict(row) | {"payload": json.loads(row["payload"])}
                    for row in db.execute("SELECT * FROM events ORDER BY ts, id")]

    def used_bytes(self):
        """The database's pages in use as a reader sees them (the write-ahead log's included)."""
        with contextlib.closing(sqlite3.connect(self.database)) as db:
            pages, free, size = (db.execute(f"PRAGMA {name}").fetchone()[0]
                                 for name in ("page_count", "freelist_count", "page_size"))
        return (pages - free) * size

    # Windows and input ----------------------------------------------------------------------

    def managed(self):
        """The windows the window manager manages, oldest mapped first (decimal ids, as xdotool
        names them). A program names its window before it maps it: until the window manager takes
        it up, a move is undone by its placement and an activation is ignored."""
        listed = self.run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [str(int(word.rstrip(","), 16)) for word in listed.split() if word.startswith("0x")]

    def window(self, name):
        """The newest managed window whose title matches."""
        found = []

        def shown():
            named = set(self.run("xdotool", "search", "--name", name, check=False).split())
            found[:] = [window for window in self.managed() if window in named]
            return found
        self.wait(shown, "window " + name)
        return found[-1]

    def window_of(self, pid, what):
        """The newest managed window of the process."""
        found = []

        def shown():
            owned = set(self.run("xdotool", "search", "--pid", str(pid), check=False).split())
            found[:] = [window for window in self.managed() if window in owned]
            return found
        self.wait(shown, what)
        return found[-1]

    def activate(self, window, within=30):
        self.wait(lambda: window in self.managed(), f"the window manager to take up window {window}", 30)
        self.run("xdotool", "windowactivate", "--sync", window)
        # xdotool gives up its wait quietly: the window manager's word is waited for.
        self.wait(lambda: self.run("xdotool", "getactivewindow", check=False).strip() == window,
                  f"window {window} in front", within)
        time.sleep(0.3)

    def move(self, window, x, y):
        """Moves a managed window's frame to x, y and waits until it lies there."""
        self.wait(lambda: window in self.managed(), f"the window manager to take up window {window}", 30)
        self.run("xdotool", "windowmove", "--sync", window, str(x), str(y))
        self.wait(lambda: self.frame(window)[:2] == (x, y), f"window {window} moved to {x},{y}", 30)

    def placed(self, window):
        """The window's own area on the screen (left, top, width, height); None once it is gone."""
        info = self.run("xwininfo", "-id", window, check=False)
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        try:
            return tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        except (KeyError, ValueError):
            return None

    def frame(self, window):
        """The window's frame on the screen (left, top, right, bottom), its decorations included."""
        placed = self.placed(window)
        if placed is None:
            return (0, 0, 0, 0)
        left, top, width, height = placed
        extents = self.run("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False).split("=")
        sides = [int(value) for value in extents[1].split(",")] if len(extents) == 2 else [0, 0, 0, 0]
        return (left - sides[0], top - sides[2], left + width + sides[1], top + height + sides[3])

    def uncovered(self, window, x, y):
        """A point of the window (relative to it) that no window stacked above it covers: `x, y`
        when it is free, else the free point nearest it; None when the window is wholly covered
        or gone. A click there reaches the window whatever the window manager placed over it."""
        stacking = self.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        order = [str(int(word.rstrip(","), 16)) for word in stacking.split() if word.startswith("0x")]
        placed = self.placed(window)
        if window not in order or placed is None:
            return None
        covers = [self.frame(other) for other in order[order.index(window) + 1:]]
        left, top, width, height = placed
        points = [(x, y)] + sorted(((px, py) for px in range(20, width - 20, 20) for py in range(20, height - 20, 20)),
                                   key=lambda point: (point[0] - x) ** 2 + (point[1] - y) ** 2)
        for px, py in points:
            if not any(start <= left + px < end and high <= top + py < low for (start, high, end, low) in covers):
                return px, py
        return None

    def xterm(self, title, klass=None):
        argv = ["xterm", "-title", title]
        if klass:
            argv += ["-class", klass]
        # A shell that reads no start-up files: a stock ~/.bashrc (or /etc/bash.bashrc) would set
        # the window's title to the prompt's.
        argv += ["-e", "/bin/sh"]
        self.spawn(argv)
        window = self.window(title)
        self.activate(window)
        return window

    def app(self, name, *arguments, klass=None, env=None):
        """The accessible test window under another program's name (its window class): as
        "firefox", its tool bar's field is the browser's address. Its commands (the arguments) hold
        from the start. With a class, a program copied into the home's bin under the name, as a
        user renames one: its executable and window instance are the name, its window class the
        one given. `env` adds to its environment."""
        env = dict(self.env, **(env or {}))
        if klass:
            program = os.path.join(self.folder, "home", "bin", name)
            os.makedirs(os.path.dirname(program), exist_ok=True)
            shutil.copy(self.accessible_window, program)
            process = self.spawn([klass, *arguments], executable=program, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=dict(env, RESOURCE_NAME=name))
        else:
            link = os.path.join(self.folder, "bin", name)
            if not os.path.exists(link):
                os.symlink(self.accessible_window, link)
            process = self.spawn([link, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        assert process.stdout.readline().strip() == b"ready"
        window = self.window_of(process.pid, name)
        self.activate(window)
        return process, window

    def copy(self, text):
        # xclip stays behind as the clipboard's owner: it must not hold our pipes.
        process = self.spawn(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process.communicate(text.encode(), timeout=10)

    @staticmethod
    def tell(process, command):
        process.stdin.write(command.encode() + b"\n")
        process.stdin.flush()
        assert process.stdout.readline().strip() == b"ok"

    def close(self):
        # SIGTERM first, and waited for: a killed X server leaves its /tmp/.X*-lock behind, and
        # that display number then fails the next run that draws it.
        living = [process for process in reversed(self.children) if process.poll() is None]
        for process in living:
            process.terminate()
        for process in living:
            end(process)
        shutil.rmtree(self.folder, ignore_errors=True)

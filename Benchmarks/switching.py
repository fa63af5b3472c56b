#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The whole application while the user switches between applications about once a second, beside
a bare listener of the same switches (Benchmarks/EwmhListener.c: it follows _NET_ACTIVE_WINDOW and
reads each new window's title, class and process, the least a recorder must do) in the same run,
and beside the same listener in a Qt application (Benchmarks/QtEwmhListener.cpp: the switch is
handed to the main thread's event loop, where the application's recorder and widgets live), on
a private desktop (Xvfb, openbox, a session bus of its own): CPU of each process by its totals
(threads that ended in the window too) and of every child process, the busiest threads, and
every program started while switching.

The application starts as a login item would (`tessellon --background`, onboarding done, the
shipped widgets that are on by default) in fresh data and settings folders, twice: once on its own
for the CPU, once under strace, which stops it at program starts, for every program its scripts
run. strace's seccomp filter does not hold for the threads a traced process starts: each of their
system calls stops it, which would multiply what their threads cost. xdotool brings one of three
terminals to the front each second, each of its own application (its window class). With --warm W
the switching starts W seconds before it is measured, with the pointer nudged now and then (a user
idle for two minutes is away, and nothing is read): the recognition library's loading and the
first reading of each window are then behind it (one reading a minute: the three windows take three
minutes or more), as at any later minute. With --also PROGRAM
another build (an installed `bin/tessellon`, e.g. the one before a change) is measured the same way
in the same run. With --no-programs the start under strace is left out (the CPU figures only, in
half the time).

Usage: Benchmarks/switching.py [--also PROGRAM] [--no-programs] [--warm W] [BUILD_DIR] [SECONDS]   (default build/release, 20 s;
       the application first settles for 10 s)"""

import collections
import importlib.util
import os
import shutil
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop, take_option  # noqa: E402

# The application's start under strace, its samples of CPU and the programs it started.
_spec = importlib.util.spec_from_file_location("at_rest", os.path.join(root, "Benchmarks", "at-rest.py"))
at_rest = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(at_rest)

APPLICATIONS = ["Alpha", "Beta", "Gamma"]  # window classes: each terminal is an application of its own
INTERVAL = 1.0  # seconds between switches


def busiest(before, after, elapsed, count=6):
    """The threads that ran most between two samples, as (name, % of one core, wake-ups); the time
    of threads that ended between them as one row."""
    ran = collections.Counter()
    woken = collections.Counter()
    for task, (name, ns, voluntary) in after.threads.items():
        earlier = before.threads.get(task, (name, 0, 0))
        ran[f"{name} {task}"] += ns - earlier[1]
        woken[f"{name} {task}"] += voluntary - earlier[2]
    ended = (after.total - before.total) - sum(ran.values())
    if ended > 0:
        ran["(threads that ended)"] = ended
    return [(name, ns / 1e9 / elapsed * 100, woken[name]) for name, ns in ran.most_common(count) if ns]


def nudge(desktop):
    """A pointer move there and back: input, so the user is not taken to be away."""
    desktop.run("xdotool", "mousemove_relative", "--", "1", "0")
    desktop.run("xdotool", "mousemove_relative", "--", "-1", "0")


def switch(desktop, windows, seconds, nudging=False):
    """Brings the next window to the front each INTERVAL for `seconds`; the number of switches.
    Nudging, the pointer moves every 30 switches: a switch is no input, and a user idle for two
    minutes is away, when no screen text is read."""
    switches = 0
    due = time.monotonic()
    end = due + seconds
    while due < end:
        desktop.run("xdotool", "windowactivate", windows[switches % len(windows)])
        switches += 1
        if nudging and switches % 30 == 0:
            nudge(desktop)
        due += INTERVAL
        time.sleep(max(0.0, due - time.monotonic()))
    return switches


Run = collections.namedtuple("Run", "pid listeners before after switches followed programs")


def run_switching(desktop, program, listener_programs, windows, seconds, traced, warm=0):
    """One start of the application and `seconds` of switching beside the listeners, after `warm`
    seconds of switching not measured; the programs started are counted only when traced."""
    data = os.path.join(desktop.folder, "data")
    shutil.rmtree(os.path.join(data, "Tessellon"), ignore_errors=True)
    log = os.path.join(desktop.folder, "strace.log")
    desktop.activate(windows[-1])
    # xdotool's switches are no input, so the server's idle time runs on from the last run: a
    # later run would turn idle (and skip the minute's screen text reading) sooner than the first.
    # A pointer nudge gives every run the same start: the user active, the reading in the window.
    nudge(desktop)
    if traced:
        process, pid = at_rest.start_application(desktop, program, log)
    else:
        process, pid = at_rest.start_untraced(desktop, program)
    time.sleep(10)
    if warm:
        switch(desktop, windows, warm, nudging=True)
    # As the application starts: without the accessibility switch the tests turn on.
    environment = dict(desktop.env)
    environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    listeners = [desktop.spawn([listener], env=environment, stdout=subprocess.PIPE) for listener in listener_programs]
    for listener in listeners:
        assert listener.stdout.readline().strip() == b"ready", "a reference listener did not start"

    pids = [pid] + [listener.pid for listener in listeners]
    before = [at_rest.Sample(each) for each in pids]
    since = time.time()
    switches = switch(desktop, windows, seconds)
    until = time.time()
    after = [at_rest.Sample(each) for each in pids]
    time.sleep(0.5)
    programs = at_rest.started_programs(log, since, until) if traced else collections.Counter()

    followed = []
    for listener in listeners:
        listener.kill()
        followed.append(len(listener.stdout.read().splitlines()))
    at_rest.end_application(pid, process)
    return Run(pid, pids[1:], before, after, switches, followed, programs)


def measure(desktop, program, listener_programs, windows, seconds, label, programs_too=True, warm=0):
    run = run_switching(desktop, program, listener_programs, windows, seconds, False, warm)
    programs = (run_switching(desktop, program, listener_programs, windows, seconds, True, warm).programs if programs_too
                else collections.Counter())
    before, after = run.before, run.after
    elapsed = after[0].at - before[0].at
    own, children, wakeups = at_rest.compare(run.pid, before[0], after[0])
    reference, _, reference_wakeups = at_rest.compare(run.listeners[0], before[1], after[1])
    qt_reference, _, qt_wakeups = at_rest.compare(run.listeners[1], before[2], after[2])
    count = sum(programs.values())
    print(f"{label}: {run.switches} switches in {elapsed:.1f} s" + (f" after {warm:g} s of switching" if warm else "") + f" ({run.followed[0]} and {run.followed[1]} followed by the"
          f" listeners), load average {os.getloadavg()[0]:.1f}")
    print(f"    application {own + children:.3f} % of one core ({own:.3f} own threads, {children:.3f} children),"
          f" {sum(wakeups.values()) * elapsed / run.switches:.1f} wake-ups per switch")
    for name, cpu, woken in busiest(before[0], after[0], elapsed):
        print(f"        {name:<28} {cpu:.3f} %, {woken / run.switches:.1f} wake-ups per switch")
    print(f"    bare EWMH listener (reference) {reference:.3f} % of one core,"
          f" {sum(reference_wakeups.values()) * elapsed / run.switches:.1f} wake-ups per switch")
    print(f"    the same listener in a Qt application {qt_reference:.3f} % of one core,"
          f" {sum(qt_wakeups.values()) * elapsed / run.switches:.1f} wake-ups per switch"
          f" ({qt_reference / max(reference, 1e-9):.1f}x the bare listener)")
    print(f"    ratio {(own + children) / max(reference, 1e-9):.1f}x the bare listener's CPU,"
          f" {(own + children) / max(qt_reference, 1e-9):.1f}x the Qt listener's")
    # The minute's screen text reading runs on a pooled worker: what the switches cost without it.
    pooled = sum(ns - before[0].threads.get(task, (name, 0, 0))[1] for task, (name, ns, _) in after[0].threads.items()
                 if name == "Thread (pooled)") / 1e9 / elapsed * 100
    rest = own + children - pooled
    print(f"    less its pooled worker threads ({pooled:.3f} %): {rest:.3f} %, {rest / max(qt_reference, 1e-9):.1f}x the Qt"
          f" listener's")
    if not programs_too:
        return
    listed = ", ".join(f"{name} {n}" for name, n in programs.most_common())
    print(f"    programs started: {count} ({count / elapsed * 20:.0f} per 20 s)" + (f": {listed}" if count else ""), flush=True)


def main():
    arguments = sys.argv[1:]
    if "--help" in arguments or "-h" in arguments:
        print(__doc__)
        return 0
    also = take_option(arguments, "--also")
    also = also and os.path.abspath(also)
    warm = float(take_option(arguments, "--warm") or 0)
    programs_too = "--no-programs" not in arguments
    arguments = [argument for argument in arguments if argument != "--no-programs"]
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build", "release"))
    seconds = float(arguments[1]) if len(arguments) > 1 else 20
    listeners = [os.path.join(build, "Benchmarks", name) for name in ("EwmhListener", "QtEwmhListener")]
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    try:
        print(f"load average at the start: {os.getloadavg()[0]:.1f}", flush=True)
        windows = [desktop.xterm(f"switching {name}", name) for name in APPLICATIONS]
        for name, program in [("this build", os.path.join(build, "Sources", "Tessellon", "tessellon"))] + (
                [(also, also)] if also else []):
            measure(desktop, program, listeners, windows, seconds, name, programs_too, warm)
        print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

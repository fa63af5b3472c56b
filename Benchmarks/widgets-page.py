#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The main window left open on the Widgets page, the library's previews showing (no player on the
bus, so Now Playing's preview stands at rest; then with Now Playing turned off, its preview
greyed; then with a stand-in media player playing, so that the island shows Now Playing and its
preview moves as the island's equaliser does), beside the same window left open on the Activity
page in the same run (the reference, alone and with the same player playing), on a private desktop
(Xvfb, openbox, a session bus of its own): CPU of the process by its totals (threads that ended
too), wake-ups per second of each thread (Qt's painting pool is "Thread (pooled)"), and
the longest the main thread left the window waiting, timed from outside by WindowPing (the
window manager's ping, asked again a millisecond after each answer) for as long again after the
CPU is measured, as its answers wake the main thread.

The application starts as `tessellon --show PAGE` would from a fresh data folder, onboarding done,
on a desktop with a picture (set as wallpaper setters do, by the settings tests' RootPixmap):
the previews draw over it. With --also PROGRAM, another build of the application (an installed `bin/tessellon`, e.g. the one
before a change) is measured the same way in the same run. --repeat N measures each N times.

Usage: Benchmarks/widgets-page.py [--also PROGRAM] [--repeat N] [BUILD_DIR] [SECONDS]
       (default build/release, 20 s; each window first settles for 8 s)"""

import collections
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop, take_option  # noqa: E402

_spec = importlib.util.spec_from_file_location("at_rest", os.path.join(root, "Benchmarks", "at-rest.py"))
at_rest = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(at_rest)

# The page, its row's name, settings beside onboarding's, and whether a media player plays; then
# which row each is compared with.
PAGES = [("widgets", "Widgets page, library previews showing", {}, False),
         ("widgets", "Widgets page, Now Playing turned off (its preview greyed)", {"widgetSwitches": {"now-playing": False}}, False),
         ("widgets", "Widgets page, a player playing (the island and the preview move)", {}, True),
         ("today", "Activity page, a player playing (the island moves)", {}, True),
         ("today", "Activity page (reference)", {}, False)]
COMPARED = [(0, 4), (1, 4), (2, 3)]
PLAYER = os.path.join(root, "Tests", "ShippedWidgets", "StandInServices.py")


def open_window(desktop, program, page, settings):
    """The application showing `page`, and its main window once it is on screen."""
    shutil.rmtree(os.path.join(desktop.folder, "data", "Tessellon"), ignore_errors=True)
    with open(os.path.join(desktop.folder, "config", "tessellon", "settings.json"), "w") as file:
        json.dump({"onboarded": True} | settings, file)
    process = desktop.spawn_application([program, "--show", page])

    shown = []

    def window():
        # Qt's hidden helper windows may carry the application's name too: the one on screen counts.
        for found in desktop.run("xdotool", "search", "--pid", str(process.pid), "--name", "^Tessellon$", check=False).split():
            if "IsViewable" in desktop.run("xwininfo", "-id", found, check=False):
                shown.append(found)
                break
        return shown
    desktop.wait(window, "the main window", 60)
    return process, shown[0]


def start_player(desktop):
    """A stand-in MPRIS player on the desktop's bus, playing."""
    player = desktop.spawn(["/usr/bin/python3", PLAYER, "mpris", os.path.join(desktop.folder, "player.log")],
                           stdout=subprocess.PIPE)
    assert player.stdout.readline().strip() == b"ready", "the stand-in player did not start"
    return player


def measure(desktop, program, ping, page, settings, playing, seconds):
    player = start_player(desktop) if playing else None
    try:
        return measure_window(desktop, program, ping, page, settings, seconds)
    finally:
        if player:
            player.terminate()
            player.wait()


def measure_window(desktop, program, ping, page, settings, seconds):
    process, window = open_window(desktop, program, page, settings)
    # Now Playing's watch reads a player every 5 s: the island shows it within that.
    time.sleep(8)
    before = at_rest.Sample(process.pid)
    time.sleep(seconds)
    after = at_rest.Sample(process.pid)
    # Then the pings, apart: each answer wakes the main thread.
    answers = subprocess.run([ping, window, str(seconds)], env=desktop.env, capture_output=True, text=True)
    own, children, wakeups = at_rest.compare(process.pid, before, after)
    cpu = collections.Counter()
    elapsed = after.at - before.at
    for task, (name, ns, _) in after.threads.items():
        cpu[name] += (ns - before.threads.get(task, (name, 0))[1]) / 1e9 / elapsed * 100
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    longest = answers.stdout.split() if answers.returncode == 0 else None
    return own + children, wakeups, cpu, longest


def report(label, row):
    total, wakeups, cpu, longest = row
    turn = (f"longest wait {longest[0]} ms (99th percentile {longest[1]} ms, mean {longest[2]} ms, {longest[3]} pings)"
            if longest else "no answer to the ping")
    print(f"{label}: {total:.2f} % of one core, {sum(wakeups.values()):.1f} wake-ups/s, {turn}")
    for name, rate in sorted(wakeups.items(), key=lambda item: -item[1]):
        if rate >= 0.05 or cpu[name] >= 0.01:
            print(f"    {name:<18} {rate:8.1f} wake-ups/s {cpu[name]:7.2f} %")
    sys.stdout.flush()


def main():
    arguments = sys.argv[1:]
    also = take_option(arguments, "--also")
    also = also and os.path.abspath(also)
    repeat = int(take_option(arguments, "--repeat", 1))
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build", "release"))
    program = os.path.join(build, "Sources", "Tessellon", "tessellon")
    ping = os.path.join(build, "Benchmarks", "WindowPing")
    seconds = float(arguments[1]) if len(arguments) > 1 else 20
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    try:
        desktop.run(os.path.join(build, "Tests", "Settings", "RootPixmap"), "2d5f8b", "8b5f2d")
        print(f"load average at the start: {os.getloadavg()[0]:.1f}", flush=True)
        for _ in range(repeat):
            for name, path in [("this build", program)] + ([(also, also)] if also else []):
                rows = [(f"{name}: {label}", measure(desktop, path, ping, page, settings, playing, seconds))
                        for page, label, settings, playing in PAGES]
                for label, row in rows:
                    report(label, row)
                ratios = ", ".join(
                    f"{rows[a][1][0] / rows[b][1][0] if rows[b][1][0] else float('inf'):.1f}×" for a, b in COMPARED)
                print(f"    Widgets page / Activity page CPU (at rest, Now Playing off, a player playing): {ratios} "
                      f"(load average now {os.getloadavg()[0]:.1f})", flush=True)
        print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

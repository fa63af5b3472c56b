#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What recording costs while the user types and clicks without pause: the CPU of the recorder
(the recording of the application on the real desktop parts) on a private desktop, first at
rest, then, beside a bare listener of the same input (Benchmarks/RawInputListener.c: the floor
of hearing every key on this machine), while xdotool types and clicks into a terminal without
pause; and how fast the database grows during that, per hour.

With --application the whole application (`tessellon --background`, onboarding done, the shipped
widgets) is measured instead of the recording alone.

Usage: Benchmarks/recorder-load.py [--application] [BUILD_DIR] [SECONDS] [KEY_DELAY_MS] [CLICK_DELAY_MS]
       (default build/release, 60 s, xdotool's key delay 40 ms and a click every 200 ms, about 40
       keys and 5 clicks a second: faster than anyone types and clicks for long; 120 and 1000, about
       15 keys and a click a second, are a brisk typist)"""

import os
import sqlite3
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop  # noqa: E402

def cpu_seconds(pid):
    """The time every thread of the process ran, from the scheduler's own count (exact, where the
    tick-sampled /proc/PID/stat misses most of many short runs)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                total += int(file.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def measure(pids, seconds):
    """Per cent of one core for each process over the same interval."""
    start_cpu, start = [cpu_seconds(pid) for pid in pids], time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [(cpu_seconds(pid) - before) / elapsed * 100 for pid, before in zip(pids, start_cpu)]


def start_application(desktop, build):
    """The application in the background; its pid once it has recorded its start."""
    desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
    desktop.recorder = desktop.spawn([os.path.join(build, "Sources", "Tessellon", "tessellon"), "--background"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def started():
        if not os.path.exists(desktop.database):
            return False
        try:
            with sqlite3.connect(desktop.database) as db:
                return db.execute("SELECT count(*) FROM events WHERE kind = 'recorder.start'").fetchone()[0] > 0
        except sqlite3.Error:
            return False
    desktop.wait(started, "the application's first events", 30)
    return desktop.recorder.pid


def stop_application(desktop):
    desktop.recorder.terminate()
    desktop.recorder.wait(10)


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--application"]
    application = len(arguments) < len(sys.argv) - 1
    build = arguments[0] if len(arguments) > 0 else os.path.join(root, "build", "release")
    seconds = float(arguments[1]) if len(arguments) > 1 else 60
    key_delay = arguments[2] if len(arguments) > 2 else "40"
    click_delay = arguments[3] if len(arguments) > 3 else "200"
    desktop = Desktop(os.path.join(build, "Tests", "Recorder", "RecorderHarness"),
                      os.path.join(build, "Tests", "PlatformLinux", "AccessibleWindow"),
                      os.path.join(root, "Tests", "PlatformLinux", "standins.py"),
                      {"onboarded": True} if application else None)
    try:
        shell = desktop.xterm("load test")
        desktop.run("xdotool", "mousemove", "--window", shell, "50", "50")
        if application:
            pid = start_application(desktop, build)
        else:
            desktop.start_recorder()
            pid = desktop.recorder.pid
        time.sleep(2)
        # The floor of hearing the same keys and buttons, measured at the same time.
        listener = desktop.spawn([os.path.join(build, "Benchmarks", "RawInputListener")], stdout=subprocess.PIPE)
        assert listener.stdout.readline().strip() == b"ready", "the reference listener did not start"
        rest, _ = measure([pid, listener.pid], min(seconds, 20))

        before_bytes = desktop.used_bytes()
        with sqlite3.connect(desktop.database) as db:
            before_events = db.execute("SELECT count(*) FROM events").fetchone()[0]
        typer = desktop.spawn(["sh", "-c", f"while :; do xdotool type --delay {key_delay} 'the quick brown fox jumps over the lazy dog '; done"])
        clicker = desktop.spawn(["xdotool", "click", "--repeat", "1000000", "--delay", click_delay, "1"])
        started = time.monotonic()
        active, floor = measure([pid, listener.pid], seconds)
        typer.kill()
        clicker.kill()
        subprocess.run(["pkill", "-P", str(typer.pid)], check=False)
        time.sleep(2.5)
        elapsed = time.monotonic() - started
        if application:
            stop_application(desktop)
        else:
            desktop.stop_recorder()
        after_bytes = desktop.used_bytes()
        with sqlite3.connect(desktop.database) as db:
            rows = db.execute("SELECT kind, count(*) FROM events WHERE id > ? GROUP BY kind ORDER BY 2 DESC",
                              (before_events,)).fetchall()
            keys = db.execute("SELECT sum(json_extract(payload, '$.keystrokes')) FROM events WHERE id > ?",
                              (before_events,)).fetchone()[0] or 0
    finally:
        desktop.close()
    events = sum(count for _, count in rows)
    per_hour = 3600 / elapsed
    measured = "application" if application else "recorder"
    print(f"{measured} CPU at rest (reference): {rest:.2f} % of one core")
    clicks = dict(rows).get("input.click", 0)
    print(f"{measured} CPU while typing {keys / elapsed:.0f} keys/s and clicking {clicks / elapsed:.1f} times/s:"
          f" {active:.2f} % of one core")
    print(f"a bare listener hearing the same keys and buttons at the same time (reference): {floor:.2f} % of one core")
    print(f"events in {elapsed:.0f} s: {events} ({', '.join(f'{kind} {count}' for kind, count in rows)})")
    print(f"database growth: {(after_bytes - before_bytes) / 1024:.0f} KiB in {elapsed:.0f} s,"
          f" about {(after_bytes - before_bytes) * per_hour / 1048576:.1f} MiB and {events * per_hour:.0f} events per hour")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What recording costs while the user types and clicks without pause: the CPU of the recorder
(the recording of the application on the real desktop parts) on a private desktop, first at
rest, then, beside a bare listener of the same input (Benchmarks/RawInputListener.c: the floor
of hearing every key on this machine), while xdotool types and clicks into a terminal without
pause; and how fast the database grows during that, per hour.

With --application the whole application (`tessellon --background`, onboarding done, the shipped
widgets) is measured instead of the recording alone.

With --clicks N a burst of N clicks (xdotool, one every CLICK_DELAY_MS, default 10) goes into a
terminal while the whole application runs, beside the bare listener: the CPU of each process by
its totals (threads that ended meanwhile too) per click, counted from the burst's first click until
its last event is written, with its threads' CPU and wake-ups per click as information. --also PROGRAM measures another build (an installed
`bin/tessellon`, e.g. the one before a change) the same way in the same run, and --rounds R
repeats both R times to show the spread. --others K opens K more terminals behind it first (a
desktop with more windows, each of which the click's window look-up reads).

Usage: Benchmarks/recorder-load.py [--application] [BUILD_DIR] [SECONDS] [KEY_DELAY_MS] [CLICK_DELAY_MS]
       (default build/release, 60 s, xdotool's key delay 40 ms and a click every 200 ms, about 40
       keys and 5 clicks a second: faster than anyone types and clicks for long; 120 and 1000, about
       15 keys and a click a second, are a brisk typist)
       Benchmarks/recorder-load.py --clicks N [--also PROGRAM] [--rounds R] [--others K] [BUILD_DIR] [CLICK_DELAY_MS]"""


import os
import sqlite3
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop, Usage, process_ns, take_option, used  # noqa: E402

def cpu_seconds(pid):
    """The time the process ran, its threads that ended too, from the scheduler's own count."""
    return process_ns(pid) / 1e9


def measure(pids, seconds):
    """Per cent of one core for each process over the same interval."""
    start_cpu, start = [cpu_seconds(pid) for pid in pids], time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [(cpu_seconds(pid) - before) / elapsed * 100 for pid, before in zip(pids, start_cpu)]


def click_burst(desktop, program, listener_program, clicks, delay, label):
    """One burst into the terminal in front, the application fresh; prints its figures and gives
    the application's and the listener's CPU per click (ms)."""
    data = os.path.join(desktop.folder, "data")
    subprocess.run(["rm", "-rf", os.path.join(data, "Tessellon")], check=False)
    database = os.path.join(data, "Tessellon", "tessellon.sqlite")
    application = desktop.spawn_application([program, "--background"])

    def recorded(kind):
        try:
            with sqlite3.connect(database) as db:
                return db.execute("SELECT count(*) FROM events WHERE kind = ?", (kind,)).fetchone()[0]
        except sqlite3.Error:
            return 0
    desktop.wait(lambda: recorded("recorder.start") > 0, "the application's first events", 60)
    time.sleep(5)
    listener = desktop.spawn([listener_program], stdout=subprocess.PIPE)
    assert listener.stdout.readline().strip() == b"ready", "the reference listener did not start"
    before = [Usage(application.pid), Usage(listener.pid)]
    start = time.monotonic()
    subprocess.run(["xdotool", "click", "--repeat", str(clicks), "--delay", str(delay), "1"], env=desktop.env, check=True)
    clicked = time.monotonic() - start
    # The last batch is written at most 2 s after its first event.
    time.sleep(3)
    after = [Usage(application.pid), Usage(listener.pid)]
    heard = recorded("input.click")
    listener.kill()
    application.terminate()
    try:
        application.wait(20)
    except subprocess.TimeoutExpired:
        application.kill()
    (app_ns, app_children, app_threads), (listener_ns, _, listener_threads) = (used(before[0], after[0]),
                                                                               used(before[1], after[1]))
    app_ns += app_children
    app_wakeups = sum(count for count, _ in app_threads.values())
    listener_wakeups = sum(count for count, _ in listener_threads.values())
    app_ms, listener_ms = app_ns / 1e6 / clicks, listener_ns / 1e6 / clicks
    print(f"{label}: {clicks} clicks in {clicked:.1f} s, {heard} recorded, load average {os.getloadavg()[0]:.1f}")
    print(f"    application {app_ms:.3f} ms of CPU per click, {app_wakeups / clicks:.2f} wake-ups per click")
    busiest = sorted(app_threads.items(), key=lambda item: item[1][1], reverse=True)
    for name, (count, ns) in busiest[:12]:
        if count or ns:
            print(f"        {name:<28} {count / clicks:.2f} wake-ups, {ns / 1e6 / clicks:.3f} ms per click")
    print(f"    bare listener (reference) {listener_ms:.3f} ms per click, {listener_wakeups / clicks:.2f} wake-ups per click")
    print(f"    ratio {app_ms / max(listener_ms, 1e-9):.2f}x the bare listener's CPU", flush=True)
    return app_ms, listener_ms


def clicks_main(arguments):
    clicks = int(take_option(arguments, "--clicks", 4000))
    also = take_option(arguments, "--also")
    rounds = int(take_option(arguments, "--rounds", 1))
    others = int(take_option(arguments, "--others", 0))
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build", "release"))
    delay = arguments[1] if len(arguments) > 1 else "10"
    listener = os.path.join(build, "Benchmarks", "RawInputListener")
    programs = [("this build", os.path.join(build, "Sources", "Tessellon", "tessellon"))]
    if also:
        programs.append((also, os.path.abspath(also)))
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    try:
        for other in range(others):
            desktop.xterm(f"behind {other}")
        shell = desktop.xterm("click burst")
        desktop.run("xdotool", "mousemove", "--window", shell, "50", "50")
        for _ in range(rounds):
            for label, program in programs:
                desktop.activate(shell)
                click_burst(desktop, program, listener, clicks, delay, label)
    finally:
        desktop.close()
    return 0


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
    if "--clicks" in sys.argv:
        return clicks_main(sys.argv[1:])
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

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Kills the recorder with SIGKILL at random moments while a user clicks and types on a private
desktop, again and again on one database: after every kill the database must pass
PRAGMA integrity_check, and the clicks lost must be no more than the last flush interval (2 s).

Usage: Benchmarks/recorder-kill.py [BUILD_DIR] [ROUNDS]   (default build/release, 50)
Prints one line per round and a summary; exits 1 when a round fails."""

import os
import random
import sqlite3
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop  # noqa: E402

FLUSH_MS = 2000
# Between two clicks of the driver, plus the hand-over to the writer thread.
SLACK_MS = 250


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    desktop = Desktop(os.path.join(build, "Tests", "Recorder", "RecorderHarness"),
                      os.path.join(build, "Tests", "PlatformLinux", "AccessibleWindow"),
                      os.path.join(root, "Tests", "PlatformLinux", "standins.py"))
    failures = 0
    losses = []
    try:
        shell = desktop.xterm("kill test")
        desktop.run("xdotool", "mousemove", "--window", shell, "50", "50")
        clicker = desktop.spawn(["xdotool", "click", "--repeat", "1000000", "--delay", "100", "1"])
        typer = desktop.spawn(["sh", "-c", "while :; do xdotool type --delay 60 'the quick brown fox '; done"])
        for number in range(1, rounds + 1):
            desktop.start_recorder()
            started = int(time.time() * 1000)
            time.sleep(random.uniform(0.5, 6.0))
            killed = int(time.time() * 1000)
            desktop.kill_recorder()
            with sqlite3.connect(desktop.database) as db:
                integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
                last = db.execute("SELECT max(ts) FROM events WHERE kind = 'input.click' AND ts >= ?", (started,)).fetchone()[0]
                total = db.execute("SELECT count(*) FROM events").fetchone()[0]
            lost = killed - (last if last is not None else started)
            ok = integrity == "ok" and lost <= FLUSH_MS + SLACK_MS
            failures += not ok
            losses.append(lost)
            print(f"round {number:2}: ran {killed - started:5} ms, integrity {integrity}, last click {lost:5} ms before the kill,"
                  f" {total} events in all{'' if ok else '  FAILED'}", flush=True)
        clicker.kill()
        typer.kill()
    finally:
        desktop.close()
    print(f"{rounds} kills: {failures} failed; clicks lost at most {max(losses)} ms, median {sorted(losses)[len(losses) // 2]} ms"
          f" (allowed {FLUSH_MS} ms + {SLACK_MS} ms)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

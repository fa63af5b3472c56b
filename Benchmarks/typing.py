#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The whole application while the user types at a steady 16 keys a second, beside a bare listener
of the same keys (Benchmarks/RawInputListener.c: the floor of hearing every key on this machine) in
the same run, on a private desktop (Xvfb, openbox, a session bus of its own): the CPU of each
process by its totals (threads that ended in the window too: a pool thread retires 30 s after its
last job), and wake-ups per input event (a press or a release), by thread; the readings' threads
apart from the rest (the key path). At the end of each run the terminal's picture is read by
Tesseract's own API and by the source's reading in one process (Benchmarks/ReadingReference.cpp):
a reading's cost beside the library's on the same picture.

Screen text is on, as it is by default: the readings typing causes (the periodic one a minute after
the last, the picture having changed) are part of the whole. Each run lists the screen text it
stored (reason, length, how many of its words are the typed ones, a digest of the text), so two
builds can be checked to read the same text; with --text FOLDER each build's texts are also
written there, one file per reading.

The application starts as a login item would (`tessellon --background`, onboarding done, the
shipped widgets that are on by default) in fresh data and settings folders; xdotool types into a
terminal. With --also PROGRAM another build (an installed `bin/tessellon`, e.g. the one before a
change) is measured the same way in the same run.

What is typed: ordinary prose by default, the paragraphs of the project's licence as one line
that the terminal wraps at a different place on every row, so a reading finds rows it has not
seen (--typed prose); or `the fox ` again and again (--typed fox), rows that repeat.

With --settle S the window starts S seconds after the application's first events (default 5):
the first periodic reading, a minute after launch, loads the recognizer (once per process); with
--settle 70 that is behind the window, which then holds the readings of a recognizer loaded.
`--settle 0 BUILD 120` is the whole of the first two minutes from launch.

Usage: Benchmarks/typing.py [--also PROGRAM] [--text FOLDER] [--settle S] [--typed prose|fox] [BUILD_DIR] [SECONDS]
       (default build/release, 60 s)"""

import hashlib
import json
import os
import sqlite3
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop, Usage, take_option, used  # noqa: E402

DELAY_MS = 110  # xdotool waits half of it after a press and half after a release: about 16 keys a second


def prose():
    """The licence's paragraphs as one line of sentences, typed over and over."""
    with open(os.path.join(root, "LICENSE")) as file:
        return " ".join(file.read().split()) + " "


TEXTS = {"prose": prose, "fox": lambda: "the fox "}


def chunks(text, words=6):
    """The text in pieces of a few words, each typed by one xdotool and then counted."""
    pieces = text.split(" ")
    return [" ".join(pieces[i:i + words]) + " " for i in range(0, len(pieces), words) if "".join(pieces[i:i + words])]


def typed(counter):
    """Keys typed so far: the typer notes the length of each piece it has typed."""
    try:
        with open(counter) as file:
            return sum(int(line) for line in file if line.strip())
    except FileNotFoundError:
        return 0


def screen_texts(database):
    """The screen text stored: (reason, text) per reading, oldest first."""
    with sqlite3.connect(database) as db:
        rows = db.execute("SELECT payload FROM events WHERE kind = 'screenshot' ORDER BY id").fetchall()
    return [(found.get("reason", ""), found.get("ocr_text", "")) for found in (json.loads(row[0]) for row in rows)]


def measure(desktop, program, listener_program, reference_program, shell, seconds, label, text, text_folder=None, settle=5.0):
    data = os.path.join(desktop.folder, "data")
    subprocess.run(["rm", "-rf", os.path.join(data, "Tessellon")], check=False)
    database = os.path.join(data, "Tessellon", "tessellon.sqlite")
    application = desktop.spawn_application([program, "--background"])

    def started():
        try:
            with sqlite3.connect(database) as db:
                return db.execute("SELECT count(*) FROM events WHERE kind = 'recorder.start'").fetchone()[0] > 0
        except sqlite3.Error:
            return False
    desktop.wait(started, "the application's first events", 60)
    time.sleep(settle)
    listener = desktop.spawn([listener_program], stdout=subprocess.PIPE)
    assert listener.stdout.readline().strip() == b"ready", "the reference listener did not start"
    counter = os.path.join(desktop.folder, "typed")
    subprocess.run(["rm", "-f", counter], check=False)
    pieces = os.path.join(desktop.folder, "pieces")
    subprocess.run(["rm", "-rf", pieces], check=False)
    os.makedirs(pieces)
    for number, piece in enumerate(chunks(text)):
        with open(os.path.join(pieces, f"{number:05}"), "w") as file:
            file.write(piece)
    typer = desktop.spawn(["sh", "-c", f"while :; do for piece in '{pieces}'/*; do"
                                       f" xdotool type --delay {DELAY_MS} --file \"$piece\" && wc -c < \"$piece\" >> '{counter}'; done; done"])
    time.sleep(3)
    since = typed(counter)
    start = time.monotonic()
    before = [Usage(application.pid), Usage(listener.pid)]
    time.sleep(seconds)
    after = [Usage(application.pid), Usage(listener.pid)]
    elapsed = time.monotonic() - start
    keys = typed(counter) - since
    if os.environ.get("TYPING_STACKS"):
        with open(os.environ["TYPING_STACKS"], "w") as file:
            subprocess.run(["gdb", "-p", str(application.pid), "-batch", "-ex", "thread apply all bt 12"], stdout=file,
                           stderr=subprocess.DEVNULL, check=False)
    typer.kill()
    subprocess.run(["pkill", "-P", str(typer.pid)], check=False)
    listener.kill()
    application.terminate()
    try:
        application.wait(20)
    except subprocess.TimeoutExpired:
        application.kill()
    texts = screen_texts(database)
    (app_ns, app_children, app_threads), (listener_ns, _, listener_threads) = (used(before[0], after[0]),
                                                                               used(before[1], after[1]))
    app_ns += app_children
    app_wakeups = sum(count for count, _ in app_threads.values())
    listener_wakeups = sum(count for count, _ in listener_threads.values())
    events = 2 * keys  # a press and a release each
    app_cpu, listener_cpu = app_ns / 1e9 / elapsed * 100, listener_ns / 1e9 / elapsed * 100
    print(f"{label}: {keys / elapsed:.1f} keys/s typed, load average {os.getloadavg()[0]:.1f}")
    print(f"    application {app_cpu:.3f} % of one core ({app_ns / 1e6:.0f} ms, children {app_children / 1e6:.0f} ms),"
          f" {app_wakeups / max(events, 1):.2f} wake-ups per input event")
    # Every thread that woke or ran, busiest first (information: the total above is the process's
    # own): one that wakes per key shows near 1 per event.
    busiest = sorted(app_threads.items(), key=lambda item: item[1], reverse=True)
    for name, (count, ns) in busiest[:10]:
        if count or ns:
            print(f"        {name:<28} {count / max(events, 1):.3f} per event, {ns / 1e9 / elapsed * 100:.3f} % CPU")
    # The readings run on pool threads (which may end meanwhile): what the rest costs is the key path.
    reading_ns = sum(ns for name, (_, ns) in app_threads.items() if name.startswith(("Thread (pooled)", "(threads that ended)")))
    print(f"    readings' threads {reading_ns / 1e6:.0f} ms ({reading_ns / 1e6 / max(len(texts), 1):.0f} ms a reading stored),"
          f" the rest {(app_ns - reading_ns) / 1e6:.0f} ms ({(app_ns - reading_ns) / max(listener_ns, 1):.2f}x the bare listener)")
    print(f"    bare listener (reference) {listener_cpu:.3f} % of one core ({listener_ns / 1e6:.0f} ms),"
          f" {listener_wakeups / max(events, 1):.2f} wake-ups per input event")
    print(f"    ratio {app_cpu / max(listener_cpu, 1e-9):.2f}x the bare listener's CPU"
          f" (the readings {100 * reading_ns / max(app_ns, 1):.0f} % of the application's),"
          f" {app_wakeups / max(listener_wakeups, 1):.2f}x its wake-ups", flush=True)
    print(f"    screen text stored: {len(texts)} readings")
    # What is typed differs from run to run by where the reading falls; how much of what was read
    # is the typed words compares across runs and builds.
    typed_words = set(text.split())
    for number, (reason, text) in enumerate(texts):
        words = text.split()
        right = sum(1 for word in words if word in typed_words)
        print(f"        {reason:<8} {len(text):>5} characters, {text.count(chr(10)) + 1:>3} lines,"
              f" {right}/{len(words)} words as typed, sha1 {hashlib.sha1(text.encode()).hexdigest()[:12]}")
        if text_folder:
            os.makedirs(text_folder, exist_ok=True)
            name = "".join(c if c.isalnum() else "-" for c in label)[-40:]
            with open(os.path.join(text_folder, f"{name}.{number}.txt"), "w") as file:
                file.write(text)
    # The terminal's picture now, read by Tesseract's own API and by the source's reading in one
    # process: what a reading costs beside the library on the same picture.
    reference = subprocess.run([reference_program, shell], env=desktop.env, capture_output=True, text=True)
    for line in (reference.stdout.splitlines() if reference.returncode == 0 else [reference.stderr.strip()]):
        print(f"    the window's picture at the end: {line}")
    sys.stdout.flush()


def main():
    arguments = sys.argv[1:]
    also = take_option(arguments, "--also")
    also = also and os.path.abspath(also)
    settle = float(take_option(arguments, "--settle", 5))
    kind = take_option(arguments, "--typed", "prose")
    if kind not in TEXTS:
        sys.exit(f"--typed takes one of {', '.join(TEXTS)}")
    text = TEXTS[kind]()
    text_folder = take_option(arguments, "--text")
    text_folder = text_folder and os.path.abspath(text_folder)
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build", "release"))
    seconds = float(arguments[1]) if len(arguments) > 1 else 60
    listener = os.path.join(build, "Benchmarks", "RawInputListener")
    reference = os.path.join(build, "Benchmarks", "ReadingReference")
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    try:
        shell = desktop.xterm("typing")
        desktop.run("xdotool", "mousemove", "--window", shell, "50", "50")
        for name, program in [("this build", os.path.join(build, "Sources", "Tessellon", "tessellon"))] + (
                [(also, also)] if also else []):
            desktop.activate(shell)
            # Each build starts from an empty screen and an empty line: the terminal's line holds
            # at most 4,095 characters, and a fuller screen is more text to read.
            desktop.run("xdotool", "key", "ctrl+c")
            desktop.run("xdotool", "type", "printf '\\033c'\n")
            time.sleep(0.5)
            measure(desktop, program, listener, reference, shell, seconds, f"{name}, {kind}", text, text_folder, settle)
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

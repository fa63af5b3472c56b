#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The whole application at rest, beside conky in the same run, on a private desktop (Xvfb,
openbox, a session bus of its own): CPU of the process by its totals (threads that ended too) and
of every child process, wake-ups per second of each thread, and every program started while nothing happens.

The application starts as a login item would (`tessellon --background`, onboarding done, the
shipped widgets that are on by default), in fresh data and settings folders, twice: once on its
own for the CPU and the wake-ups, once under strace for every program its scripts run. strace's
seccomp filter does not hold for the threads a traced process starts: each of their system calls
stops the thread, which would count as a wake-up and add to its CPU. conky (Debian's conky-std, its default configuration: a window redrawn every second) is the
reference of a small desktop program that shows live figures; it is left out when not installed.

With --polling-widgets N, N more widgets are installed into the user's widget folder, each
polling a script every second; none of them shows. Two rows then compare the application with
and without them in the same run: the cost of what is installed and not shown. With
--read-by-condition each of them also has a "show_when" on its value (which never holds), so
their scripts run off screen: the cost of what can change what is shown.

With --also PROGRAM, another build of the application (an installed `bin/tessellon`, e.g. the
one before a change) is measured the same way in the same run.

Usage: Benchmarks/at-rest.py [--polling-widgets N [--read-by-condition]] [--also PROGRAM] [BUILD_DIR] [SECONDS]
       (default build/release, 60 s; the application first settles for 10 s, each time)"""

import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop, Usage, take_option, used  # noqa: E402

Sample = Usage


def compare(pid, before, after):
    """CPU in % of one core of the process by its totals (its threads that ended meanwhile too)
    and of its waited-for children (by the tick), and wake-ups a second by thread name (threads of
    one name summed; only threads alive at the end can be asked for theirs)."""
    elapsed = after.at - before.at
    own, children, _ = used(before, after)
    wakeups = collections.Counter()
    for task, (name, ns, voluntary) in after.threads.items():
        wakeups[name] += voluntary - before.threads.get(task, (name, 0, 0))[2]
    return own / 1e9 / elapsed * 100, children / 1e9 / elapsed * 100, {name: count / elapsed for name, count in wakeups.items()}


def started_programs(log, since, until):
    """Program starts (execve that succeeded) in the traced tree between two wall-clock times, by
    program."""
    programs = collections.Counter()
    pending = {}
    if not os.path.exists(log):
        return programs
    with open(log, errors="replace") as file:
        for line in file:
            parts = line.split(None, 2)
            if len(parts) < 3:
                continue
            pid, at, call = parts[0], float(parts[1]), parts[2].rstrip()
            if call.startswith("execve("):
                program = os.path.basename(call.split('"', 2)[1])
                # A shell names the script it runs; a widget script starts as a guarding `sh -c`
                # that then becomes the script's own shell: two program starts a run.
                script = re.findall(r'"([^"]*\.sh)"', call) if program == "sh" else []
                if script:
                    program += (" -c … " if '"-c"' in call else " ") + os.path.basename(script[-1])
                if call.endswith("<unfinished ...>"):
                    pending[pid] = program
                    continue
            elif call.startswith("<... execve resumed>") and pid in pending:
                program = pending.pop(pid)
            else:
                continue
            if since <= at <= until and call.endswith("= 0"):
                programs[program] += 1
    return programs


def install_polling_widgets(folder, count, read_by_condition):
    for number in range(count):
        widget = os.path.join(folder, f"poll-{number}")
        os.makedirs(widget, exist_ok=True)
        spec = {
            "id": f"poll-{number}", "name": f"Poll {number}",
            "watch": [{"script": "poll.sh", "every": 1, "as": f"poll{number}"}],
            "initial": "main",
            "states": {"main": {"compact": {"trailing": {"text": f"{{{{ poll{number}.value | … }}}}"}}}},
        }
        if read_by_condition:
            # Shows itself when its value says so: polled off screen, as it must be.
            spec["show_when"] = {f"poll{number}.value": 2}
        with open(os.path.join(widget, "widget.json"), "w") as file:
            json.dump(spec, file)
        with open(os.path.join(widget, "poll.sh"), "w") as file:
            file.write("echo '{\"value\": 1}'\n")


def wait_for_island(desktop):
    def island():
        return "IsViewable" in desktop.run("xwininfo", "-name", "Tessellon Island", check=False)
    desktop.wait(island, "the island", 60)


def start_application(desktop, program, log):
    """The application under strace; its pid once the island is on screen."""
    tracer = desktop.spawn_application(["strace", "-f", "--seccomp-bpf", "-e", "trace=execve", "-s", "512", "-qq", "-ttt", "-o",
                                        log, program, "--background"])
    wait_for_island(desktop)
    with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as file:
        return tracer, int(file.read().split()[0])


def start_untraced(desktop, program):
    """The application on its own, started as start_application starts it; its process and pid
    once the island is on screen."""
    process = desktop.spawn_application([program, "--background"])
    wait_for_island(desktop)
    return process, process.pid


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()


def end_application(pid, waiter):
    """Ends the application and waits for `waiter` (it, or the tracer it runs under), killing it
    after 20 s."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        waiter.wait(20)
    except subprocess.TimeoutExpired:
        os.kill(pid, signal.SIGKILL)
        stop(waiter)


def measure(desktop, program, seconds, label, polling=0, read_by_condition=False):
    """One run of the application (with `polling` widgets installed) beside conky, and one under
    strace for the programs it starts in as long."""
    data = os.path.join(desktop.folder, "data")

    def fresh():
        shutil.rmtree(os.path.join(data, "Tessellon"), ignore_errors=True)
        if polling:
            install_polling_widgets(os.path.join(data, "Tessellon", "widgets"), polling, read_by_condition)

    fresh()
    process, pid = start_untraced(desktop, program)
    reference = None
    if shutil.which("conky"):
        reference = desktop.spawn(["conky", "-q"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(10)
    pids = [pid] + ([reference.pid] if reference else [])
    before = [Sample(p) for p in pids]
    time.sleep(seconds)
    after = [Sample(p) for p in pids]
    cost = compare(pid, before[0], after[0])
    reference_cost = compare(reference.pid, before[1], after[1]) if reference else None
    if reference:
        stop(reference)
    end_application(pid, process)

    fresh()
    log = os.path.join(desktop.folder, "strace.log")
    tracer, pid = start_application(desktop, program, log)
    time.sleep(10)
    since = time.time()
    time.sleep(seconds)
    until = time.time()
    # The application itself ends: strace would only let go of it, and the next run's instance
    # would then hand over to it and leave.
    end_application(pid, tracer)
    rows = [(label, cost, started_programs(log, since, until))]
    if reference_cost:
        rows.append(("conky (reference)", reference_cost, None))
    report(rows, seconds)
    return rows


def report(rows, seconds):
    for label, (own, children, wakeups), programs in rows:
        total = sum(wakeups.values())
        print(f"{label}: {own + children:.3f} % of one core ({own:.3f} own threads, {children:.3f} children),"
              f" {total:.2f} wake-ups/s")
        for name, rate in sorted(wakeups.items(), key=lambda item: -item[1]):
            if rate >= 0.005:
                print(f"    {name:<18} {rate:7.2f} wake-ups/s")
        if programs is not None:
            count = sum(programs.values())
            listed = ", ".join(f"{name} {n}" for name, n in programs.most_common())
            print(f"    programs started in {seconds:.0f} s: {count}" + (f" ({listed})" if count else ""))
    print(f"    (load average now {os.getloadavg()[0]:.1f})", flush=True)


def main():
    arguments = sys.argv[1:]
    polling = int(take_option(arguments, "--polling-widgets", 0))
    read_by_condition = "--read-by-condition" in arguments
    if read_by_condition:
        arguments.remove("--read-by-condition")
    also = take_option(arguments, "--also")
    also = also and os.path.abspath(also)
    build = os.path.abspath(arguments[0] if arguments else os.path.join(root, "build", "release"))
    program = os.path.join(build, "Sources", "Tessellon", "tessellon")
    seconds = float(arguments[1]) if len(arguments) > 1 else 60
    if not shutil.which("conky"):
        print("conky is not installed (Debian: conky-std): measuring without the reference")
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    try:
        print(f"load average at the start: {os.getloadavg()[0]:.1f}", flush=True)
        for name, path in [("this build", program)] + ([(also, also)] if also else []):
            measure(desktop, path, seconds, f"{name}: application at rest, default widgets")
            if polling:
                read = ", each read by its show_when" if read_by_condition else ""
                measure(desktop, path, seconds, f"{name}: application with {polling} polling widgets installed, none shown{read}",
                        polling, read_by_condition)
        print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

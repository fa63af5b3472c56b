#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""X connections and threads of the application at rest, beside an empty Qt window, on a private
desktop (Xvfb, openbox, a session bus of its own).

The application starts as a login item would (`tessellon --background`, onboarding done) in fresh
data and settings folders; after the wait each process's X connections (its sockets whose peer is
the X server's socket) and threads are counted, the threads also by name. The reference is the
empty Qt window of the IslandAtRest harness (`--reference`): the floor of any Qt program.

Usage: Benchmarks/x-connections.py [BUILD_DIR] [SECONDS]   (default build/release, 40 s)
       (build the tessellon, tessellon-app and IslandAtRest targets first; ss comes with iproute2)"""

import collections
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "Tests", "Recorder"))
from desktop_session import Desktop  # noqa: E402

_spec = importlib.util.spec_from_file_location("at_rest", os.path.join(root, "Benchmarks", "at-rest.py"))
at_rest = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(at_rest)


def x_connections(pid, display):
    """The process's sockets connected to the X server of `display`."""
    server_socket = re.compile(rf"^@?/tmp/\.X11-unix/X{display}$")
    peers = set()
    for line in subprocess.run(["ss", "-xn"], capture_output=True, text=True, check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 8 and server_socket.match(fields[4]):
            peers.add(fields[7])
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:[") and target[8:-1] in peers:
            count += 1
    return count


def thread_names(pid):
    names = collections.Counter()
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as file:
                names[file.read().strip()] += 1
        except OSError:
            pass
    return names


def report(label, pid, display):
    names = thread_names(pid)
    listed = ", ".join(f"{name} {n}" if n > 1 else name for name, n in sorted(names.items()))
    print(f"{label}: {x_connections(pid, display)} X connections, {sum(names.values())} threads ({listed})", flush=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release"))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 40
    program = os.path.join(build, "Sources", "Tessellon", "tessellon")
    harness = os.path.join(build, "Benchmarks", "IslandAtRest")
    for needed in (program, harness):
        if not os.access(needed, os.X_OK):
            print(f"build {os.path.basename(needed)} first ({needed})", file=sys.stderr)
            return 1
    if not shutil.which("ss"):
        print("ss is not installed (Debian: iproute2)", file=sys.stderr)
        return 1
    desktop = Desktop(None, None, os.path.join(root, "Tests", "PlatformLinux", "standins.py"), {"onboarded": True})
    display = desktop.env["DISPLAY"].lstrip(":")
    try:
        reference = desktop.spawn([harness, "--reference"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tracer, pid = at_rest.start_application(desktop, program, os.path.join(desktop.folder, "strace.log"))
        print(f"waiting {seconds:.0f} s at rest", flush=True)
        time.sleep(seconds)
        report("application (tessellon --background)", pid, display)
        report("empty Qt window (reference)", reference.pid, display)
        at_rest.stop(reference)
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            tracer.wait(20)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            at_rest.stop(tracer)
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The measuring scripts' CPU accounting (desktop_session.Usage and used()) counts a thread that
ran and ended between two samples, as a pool thread that did one reading and retired does, and
lists it apart from the living threads; a child the process waited for is counted apart too.

A child process, once started (Python's own start-up would count as its living threads' time), is
sampled, then runs a thread for 300 ms of CPU (measured as the thread's own
time, so a busy machine only makes it take longer) that ends, and runs a program of its own for
300 ms of CPU that it waits for; then it is sampled again."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Usage, check, spent, used, verdict  # noqa: E402

BURN = 0.3  # seconds of CPU

CHILD = f"""
import subprocess, sys, threading, time

def burn():
    end = time.thread_time() + {BURN}
    while time.thread_time() < end:
        pass

print("ready", flush=True)
sys.stdin.readline()
worker = threading.Thread(target=burn)
worker.start()
worker.join()
subprocess.run([sys.executable, "-c", "import time\\nend = time.process_time() + {BURN}\\nwhile time.process_time() < end: pass"])
print("done", flush=True)
sys.stdin.readline()
"""


def main():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        check(child.stdout.readline().strip() == "ready", "the child started")
        before = Usage(child.pid)
        child.stdin.write("go\n")
        child.stdin.flush()
        check(child.stdout.readline().strip() == "done", "the child ran its thread and its program")
        after = Usage(child.pid)
        total, children, by_thread = used(before, after)
        live, _ = spent(before.threads, after.threads)
        print(f"process total {total / 1e6:.0f} ms, threads alive at the end {live / 1e6:.0f} ms,"
              f" children {children / 1e6:.0f} ms", flush=True)
        check(total >= 0.9 * BURN * 1e9, f"the thread that ended is counted ({total / 1e6:.0f} ms)")
        check(live < 0.5 * BURN * 1e9, f"the living threads alone leave it out ({live / 1e6:.0f} ms)")
        ended = by_thread.get("(threads that ended)", [0, 0])[1]
        check(ended >= 0.9 * BURN * 1e9, f"the breakdown lists it as a thread that ended ({ended / 1e6:.0f} ms)")
        # By the tick: 10 ms each way.
        check(children >= 0.9 * BURN * 1e9 - 2e7, f"the waited-for program is counted as a child ({children / 1e6:.0f} ms)")
        check(total < BURN * 1e9 + 0.5e9, f"the program is not counted as the process's own ({total / 1e6:.0f} ms)")
    finally:
        child.stdin.close()
        child.wait(30)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())

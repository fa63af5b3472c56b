#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The desktop the recorder sessions drive, in the orders a busy machine plays: a window named
before the window manager takes it up is moved only once it is taken up (a move before that is
undone by the placement), and a click into a window that another covers lands on a point of it
that nothing covers.

Usage: desktop_windows.py HARNESS ACCESSIBLE_WINDOW STANDINS"""

import sys
import threading

from desktop_session import Desktop, check, verdict


def main():
    harness, accessible_window, standins = sys.argv[1:4]
    desktop = Desktop(harness, accessible_window, standins)
    try:
        taken_up_late(desktop)
        covered(desktop)
    finally:
        desktop.close()
    return verdict()


def withdrawn(desktop, title):
    """A terminal's window as a program leaves it before it maps it: named, not taken up."""
    window = desktop.xterm(title)
    desktop.run("xdotool", "windowunmap", "--sync", window)
    desktop.wait(lambda: window not in desktop.managed(), "the window manager to let the window go")
    return window


def taken_up_late(desktop):
    window = withdrawn(desktop, "late shell")
    done = threading.Event()
    errors = []

    def run():
        try:
            desktop.move(window, 900, 600)
        except AssertionError as error:
            errors.append(str(error))
        done.set()
    thread = threading.Thread(target=run)
    thread.start()
    check(not done.wait(1), "a window not taken up yet is moved only once it is")
    desktop.run("xdotool", "windowmap", "--sync", window)
    thread.join(60)
    check(not errors, f"a window taken up late is moved: {errors}")
    # Placed as the window manager places a window it takes up, unless the move came after.
    desktop.activate(window)
    check(desktop.frame(window)[:2] == (900, 600), f"the move holds once the window is taken up: {desktop.frame(window)}")


def covered(desktop):
    target = desktop.xterm("covered target")
    cover = desktop.xterm("covering shell")
    # xterm's window is 484 x 316 here; the target's own area starts below its title bar.
    for what, place, point, expected in (
            ("a point nothing covers stays", (700, 500), (50, 50), (50, 50)),
            ("a covered point moves to the nearest free one", (300, 100), (250, 60), None),
            ("a wholly covered window has no point", None, (50, 50), "none")):
        desktop.move(target, 100, 100)
        if place:
            desktop.move(cover, *place)
            desktop.activate(cover)
        else:
            desktop.run("xdotool", "windowsize", "--sync", cover, "800", "600")
            desktop.move(cover, 50, 50)
            desktop.activate(cover)
        found = desktop.uncovered(target, *point)
        if expected == "none":
            check(found is None, f"{what}: {found}")
            continue
        if expected:
            check(found == expected, f"{what}: {found}")
        else:
            left, top, right, bottom = desktop.frame(cover)
            placed = desktop.placed(target)
            check(found is not None and not (left <= placed[0] + found[0] < right and top <= placed[1] + found[1] < bottom),
                  f"{what}: {found} lies outside {desktop.frame(cover)}")
        if found is not None:
            desktop.run("xdotool", "mousemove", "--window", target, str(found[0]), str(found[1]), "click", "1")
            desktop.wait(lambda: desktop.run("xdotool", "getactivewindow", check=False).strip() == target,
                         f"the click at the point found reaches the window ({what})")


if __name__ == "__main__":
    sys.exit(main())

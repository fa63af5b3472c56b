#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The recorder with a real Firefox (run when TESSELLON_FIREFOX_SESSION=1 and firefox-esr or firefox is installed), in
English and, where its language pack is installed, in German: the front tab's address is read
from the address bar through AT-SPI, each new address is recorded with the one before, and a
private window records nothing of itself, not even its first focus, typing, clicks or copies.

Usage: firefox_session.py HARNESS ACCESSIBLE_WINDOW STANDINS"""

import os
import shutil
import subprocess
import sys
import time

from desktop_session import Desktop, check, verdict


def main():
    harness, accessible_window, standins = sys.argv[1:4]
    # A real browser's start and its accessibility tree keep their own pace, which this session
    # can only wait for with generous sleeps: it runs when asked for, not in every test run.
    if os.environ.get("TESSELLON_FIREFOX_SESSION") != "1":
        print("skipped: set TESSELLON_FIREFOX_SESSION=1 to drive a real Firefox")
        return 77
    firefox = shutil.which("firefox-esr") or shutil.which("firefox")
    lacking = [program for program in ("Xvfb", "dbus-daemon", "dbus-send", "openbox", "xdotool", "xterm") if not shutil.which(program)]
    if not firefox or lacking:
        print("skipped: not installed:", " ".join(lacking) or "firefox")
        return 77
    languages = ["en-US"]
    if any(name.startswith("langpack-de@") for folder in ("/usr/lib/firefox-esr/browser/extensions", "/usr/lib/firefox/browser/extensions")
           if os.path.isdir(folder) for name in os.listdir(folder)):
        languages.append("de")
    for language in languages:
        print("== Firefox in", language, flush=True)
        desktop = Desktop(harness, accessible_window, standins)
        desktop.env.update({"HOME": desktop.folder, "MOZ_CRASHREPORTER_DISABLE": "1"})
        # The desktop's accessibility switch, as its settings, a screen reader or Tessellon turn it on:
        # without it Firefox shows no accessibility tree, and its windows count as private.
        desktop.run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")
        try:
            session(desktop, firefox, language)
        finally:
            desktop.close()
    return verdict()


def session(desktop, firefox, language):
    pages = {}
    for name, title in (("first", "First page"), ("second", "Second page"), ("hidden", "Hidden page")):
        pages[name] = os.path.join(desktop.folder, name + ".html")
        with open(pages[name], "w") as file:
            file.write(f"<title>{title}</title><p>{title}")
    profile = os.path.join(desktop.folder, "profile")
    os.makedirs(profile)
    # The language of Firefox's own texts (its window titles among them), from its language packs.
    with open(os.path.join(profile, "user.js"), "w") as file:
        file.write(f'user_pref("intl.locale.requested", "{language}");\n')
    shell = desktop.xterm("shell")
    desktop.start_recorder()
    desktop.spawn([firefox, "--no-remote", "--profile", profile, "file://" + pages["first"]],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A browser's first start on a new profile takes its time.
    desktop.wait(lambda: desktop.run("xdotool", "search", "--name", "First page", check=False).strip(), "the first page", 90)
    window = desktop.window("First page")
    desktop.activate(window)
    # Its accessibility tree may come late: each activation reads the address again.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not any(e["kind"] == "browser.url" for e in desktop.events()):
        time.sleep(2)
        desktop.activate(shell)
        desktop.activate(window)
    # Its address field may take keys only a while after the first page's address was read: typed
    # again until the second page shows.
    for attempt in range(4):
        desktop.run("xdotool", "key", "ctrl+l")
        desktop.run("xdotool", "type", "--delay", "20", "file://" + pages["second"])
        desktop.run("xdotool", "key", "Return")
        try:
            desktop.wait(lambda: "Second page" in desktop.run("xdotool", "getactivewindow", "getwindowname", check=False),
                         "the second page")
            break
        except AssertionError:
            if attempt == 3:
                raise
    time.sleep(3)
    # A private window: typed, clicked and copied in at once, before anything could be read of it.
    private_from = time.time() * 1000
    desktop.spawn([firefox, "--profile", profile, "--private-window", "file://" + pages["hidden"]],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop.wait(lambda: desktop.run("xdotool", "search", "--name", "Hidden page", check=False).strip(), "the private window", 60)
    hidden = desktop.window("Hidden page")
    desktop.activate(hidden)
    desktop.run("xdotool", "type", "--delay", "30", "secret")
    desktop.run("xdotool", "mousemove", "--window", hidden, "300", "300", "click", "1")
    desktop.copy("private copy")
    time.sleep(3)
    private_title = desktop.run("xdotool", "getwindowname", hidden).strip()
    print("the private window's title:", private_title)
    desktop.stop_recorder()

    events = desktop.events()
    for event in events:
        print(event["kind"], event["app_bundle"], repr(event["window"]), event["url"], event["payload"])
    urls = [e for e in events if e["kind"] == "browser.url"]
    check(any(e["url"] == "file://" + pages["first"] for e in urls), "the first page's address")
    second = next((e for e in urls if e["url"] == "file://" + pages["second"]), None)
    check(second and second["payload"].get("prev") == "file://" + pages["first"], "the second address with the first as prev")
    for event in events:
        text = " ".join(str(event[key]) for key in ("window", "url", "payload"))
        check("Hidden page" not in text and "hidden.html" not in text and "private copy" not in text,
              f"{event['kind']} holds nothing of the private window")
        if event["kind"] == "input.typing":
            check(event["payload"]["keystrokes"] != 6, "no typing recorded in the private window")
        if event["ts"] >= private_from and event["kind"].split(".")[0] in ("window", "browser", "input", "clipboard"):
            check(False, f"nothing recorded while the private window is in front: {event['kind']}")


if __name__ == "__main__":
    sys.exit(main())

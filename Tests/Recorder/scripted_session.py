#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A scripted desktop session with real programs, recorded into a temporary database: switches,
titles, bursts, shortcuts, pastes, clicks with targets, copies, idle, lock, sleep, heartbeats, a
browser's address; and a private application, a private site and a private browser window that
record nothing but what the private rule allows.

Usage: scripted_session.py HARNESS ACCESSIBLE_WINDOW STANDINS"""

import glob
import os
import shutil
import sys
import time

from desktop_session import Desktop, check, verdict


def main():
    harness, accessible_window, standins = sys.argv[1:4]
    lacking = [program for program in ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xclip", "xterm", "xprop", "xdpyinfo")
               if not shutil.which(program)]
    if lacking:
        # scripts/install-deps installs every one of them: a missing one is a fault, not a skip.
        print("FAIL: needs", ", ".join(lacking), "which scripts/install-deps installs, but it is not installed")
        return 1
    desktop = Desktop(harness, accessible_window, standins,
                      settings={"privateApps": ["keepassxc"], "privateSites": ["bank.example"]})
    # KeePassXC's own desktop entry, as a machine with it installed has: it turns the window class
    # "keepassxc" into "org.keepassxc.KeePassXC", which the private list names by its class only.
    applications = os.path.join(desktop.folder, "data", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "org.keepassxc.KeePassXC.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n")
    try:
        session(desktop)
    finally:
        desktop.close()
    return verdict()


def session(desktop):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--idle-threshold", "6", "--idle-poll", "0.5", "--heartbeat-ms", "6000")
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    # Typed before the recording has read the front window, keys belong to no application: a
    # loaded machine may take a moment over its first read.
    check(recorded(desktop, lambda e: e["app_bundle"] and e["window"] == "build shell", 30),
          "the terminal in front is known")
    empty = desktop.used_bytes()

    # Typing, shortcuts and a paste in a terminal; a title change; a copy; clicks and scrolling.
    desktop.run("xdotool", "type", "--delay", "40", "make test")
    desktop.run("xdotool", "key", "BackSpace", "ctrl+shift+v", "ctrl+l")
    desktop.run("xdotool", "set_window", "--name", "build shell: tests", shell)
    desktop.copy("copied words")
    time.sleep(0.5)
    desktop.run("xdotool", "mousemove", "--window", shell, "40", "40", "click", "--repeat", "2", "--delay", "80", "1")
    desktop.run("xdotool", "click", "--repeat", "3", "5", "click", "4")
    time.sleep(2.5)

    # A browser (the accessible window under Firefox's name): its address, clicks with targets.
    browser, browser_window = desktop.app("firefox")
    # A loaded machine may answer the first reads late: each new title reads the address again.
    for attempt in range(10):
        if any(event["kind"] == "browser.url" for event in desktop.events()):
            break
        desktop.tell(browser, f"title Example page {attempt}")
        time.sleep(1.5)
    # The element under a click is looked up within a budget a busy machine may overrun: clicked
    # until one click has its target.
    for _ in range(3):
        desktop.run("xdotool", "mousemove", "--window", browser_window, "100", "35", "click", "1")
        time.sleep(0.6)
    for _ in range(20):
        if recorded(desktop, lambda e: e["kind"] == "input.click" and "target" in e["payload"], 3):
            break
        desktop.run("xdotool", "mousemove", "--window", browser_window, "100", "35", "click", "1")
    # A private site: navigating there changes the title; nothing of it is recorded.
    desktop.tell(browser, "address https://my.bank.example/account")
    desktop.tell(browser, "title Account overview")
    time.sleep(1.0)
    desktop.run("xdotool", "type", "--delay", "30", "pin")
    desktop.run("xdotool", "mousemove", "--window", browser_window, "100", "35", "click", "1")
    time.sleep(2.5)
    # A private window of the browser.
    desktop.tell(browser, "address https://example.org/hidden")
    desktop.tell(browser, "title Hidden page \u2014 Mozilla Firefox Private Browsing")
    time.sleep(1.0)
    desktop.run("xdotool", "type", "--delay", "30", "secret")
    time.sleep(2.5)

    # Firefox never remembering history: its titles carry no marker, yet every window is private.
    # The profile named on its command line, then profiles.ini's default in a home of its own.
    never = os.path.join(desktop.folder, "home", "never-profile")
    other_home = os.path.join(desktop.folder, "other-home")
    remembered = os.path.join(other_home, ".mozilla", "firefox", "x1y2.default-esr")
    for folder in (never, remembered):
        os.makedirs(folder)
        with open(os.path.join(folder, "prefs.js"), "w") as prefs:
            prefs.write('// Mozilla User Preferences\nuser_pref("browser.privatebrowsing.autostart", true);\n'
                        'user_pref("browser.startup.homepage_override.mstone", "115.0");\n')
    with open(os.path.join(other_home, ".mozilla", "firefox", "profiles.ini"), "w") as ini:
        ini.write("[Install4F96D1932A9F858E]\nDefault=x1y2.default-esr\nLocked=1\n\n"
                  "[Profile0]\nName=default-esr\nIsRelative=1\nPath=x1y2.default-esr\nDefault=1\n\n"
                  "[General]\nStartWithLastProfile=1\nVersion=2\n")
    for arguments, home, page, title, typed in (
            (("--profile", never), None, "https://example.net/statement", "Statement of account", "profiled"),
            ((), other_home, "https://example.net/inbox", "Inbox of mail", "defaulted")):
        window, _ = desktop.app("firefox", *arguments, env={"HOME": home} if home else None)
        desktop.tell(window, "address " + page)
        desktop.tell(window, f"title {title} \u2014 Mozilla Firefox")
        time.sleep(1.0)
        desktop.run("xdotool", "type", "--delay", "30", typed)
        time.sleep(2.0)

    # KeePassXC copied under another name: instance and executable "vault", class "KeePassXC".
    renamed, _ = desktop.app("vault", klass="KeePassXC")
    desktop.tell(renamed, "title Entry bank login")
    desktop.run("xdotool", "type", "--delay", "30", "letmein")
    desktop.copy("renamed copy")
    time.sleep(2.0)

    # A private application.
    vault, _ = desktop.app("keepassxc")
    desktop.tell(vault, "title vault")
    desktop.run("xdotool", "type", "--delay", "30", "hunter2")
    desktop.copy("vault copy")
    time.sleep(2.5)

    # Back to the terminal; idle, lock and sleep.
    desktop.activate(shell)
    time.sleep(7.5)
    desktop.run("xdotool", "mousemove", "200", "200")
    time.sleep(1.0)
    desktop.service("lock")
    time.sleep(0.3)
    desktop.service("unlock")
    desktop.service("sleep 1")
    time.sleep(0.3)
    desktop.service("sleep 0")
    time.sleep(1.5)
    desktop.stop_recorder()
    events = desktop.events()
    verify(events)
    stored = b"".join(open(path, "rb").read() for path in glob.glob(desktop.database + "*"))
    for word in PRIVATE_TEXTS:
        for encoding in ("utf-8", "utf-16-le"):
            check(word.encode(encoding) not in stored, f"the database's bytes hold nothing of {word!r} ({encoding})")
    grown = desktop.used_bytes() - empty
    span = (events[-1]["ts"] - events[0]["ts"]) / 1000
    print(f"database: grew {grown / 1024:.0f} KiB with {len(events)} events over {span:.0f} s of session,"
          f" about {grown * 3600 / span / 1048576:.1f} MiB per hour at this pace", flush=True)


def recorded(desktop, matches, timeout):
    """Waits until a stored event matches; whether one came in `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        if any(matches(event) for event in desktop.events()):
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)


# Titles and addresses of private contexts: in no row, nor anywhere in the database's files.
PRIVATE_TEXTS = ("bank.example", "Account overview", "Hidden page", "example.net", "Statement of account",
                 "Inbox of mail", "Entry bank login")


def verify(events):
    kinds = [event["kind"] for event in events]
    for event in events:
        print(event["kind"], event["app_bundle"], repr(event["window"]), event["url"], event["payload"])
    for kind in ("recorder.start", "app.activate", "app.launch", "window.title", "input.typing", "input.shortcut",
                 "clipboard.paste", "input.click", "input.scroll", "clipboard.copy", "browser.url", "private.active",
                 "idle.start", "idle.end", "screen.lock", "screen.unlock", "system.sleep", "system.wake",
                 "recorder.heartbeat", "recorder.stop"):
        check(kind in kinds, "recorded " + kind)

    def first(kind, where=lambda event: True):
        return next((event for event in events if event["kind"] == kind and where(event)), None)

    typing = first("input.typing", lambda e: e["window"] and e["window"].startswith("build shell"))
    check(typing and typing["payload"]["keystrokes"] == 10 and typing["payload"]["deletes"] == 1,
          "the terminal's typing burst counts 10 keys, one deletion")
    check(first("input.shortcut", lambda e: e["payload"]["keys"] == "ctrl+shift+v"), "ctrl+shift+v named")
    paste = first("clipboard.paste")
    check(paste and paste["app_bundle"] and "xterm" in paste["app_bundle"].lower(), "a terminal's paste")
    title = first("window.title", lambda e: e["window"] == "build shell: tests")
    check(title and title["payload"].get("prev") == "build shell", "a title change with the previous title")
    # xclip's parent ends once its child holds the clipboard, and no window is up its line: who
    # copied can't be told, so the copy is no application's and keeps no text.
    copy = first("clipboard.copy")
    check(copy and copy["payload"]["bytes"] == 12 and copy["payload"]["types"] and "text" not in copy["payload"]
          and not copy["app_bundle"], "a copy whose owner can't be told: its size and formats, no text, no application")
    double = first("input.click", lambda e: e["payload"]["count"] == 2)
    check(double is not None, "a double click")
    scroll = first("input.scroll")
    check(scroll and scroll["payload"]["dy"] == 2, "the scroll burst sums its steps")
    url = first("browser.url")
    check(url and url["url"] == "https://example.com/page", "the browser's address")
    target = first("input.click", lambda e: "target" in e["payload"])
    check(target and target["payload"]["target"].get("role") == "AXTextField", "a click target from the accessibility tree")
    check(first("idle.start") and first("idle.start")["payload"]["idle_ms"] >= 6000, "idle after the threshold")
    check(first("screen.lock")["payload"]["reason"] == "lock", "the lock's reason")
    heartbeat = first("recorder.heartbeat")
    check(heartbeat and heartbeat["payload"]["sources"].get("input") == "ok", "the heartbeat's sources")

    # Nothing of the private application, site or window beyond what the rule allows.
    secret_words = PRIVATE_TEXTS + ("example.org", "vault", "hunter2", "keepassxc", "KeePassXC", "renamed copy")
    for event in events:
        if event["kind"] in ("app.launch", "app.quit"):
            continue  # they name the application, private or not
        text = " ".join(str(event[key]) for key in ("app_bundle", "window", "url", "payload"))
        for word in secret_words:
            check(word not in text, f"{event['kind']} holds nothing private ({word})")
    private = [event for event in events if event["kind"] == "private.active"]
    check(private and all(event["payload"] == {"v": 1} for event in private), "private activations are blank")
    # Typing on the private site or in the private window is recorded only when the browser could
    # not be read at all (no address, no title); in the private application never.
    for event in events:
        if event["kind"] == "input.typing" and event["payload"]["keystrokes"] in (3, 6, 7, 8, 9):
            check(event["app_bundle"] == "firefox" and event["url"] is None and event["window"] is None,
                  "typing in a private context: %s" % event)


if __name__ == "__main__":
    sys.exit(main())
